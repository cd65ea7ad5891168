// The sysop's shell (Alt-D) on the fake shell service: what the caller is
// told, the header on the sysop's screen, the redraw afterwards, failures.

#include <gtest/gtest.h>

#include <string>

#include "src/common/door_clock.hpp"
#include "src/supervision/sysop_shell.hpp"
#include "src/terminal/status_bar.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

const std::string yellow = "\x1b[1;33;40m";

class SysopShell : public DoorFixture {
protected:
    void SetUp() override {
        prepareSession(false);
        DoorSession& s = session();
        s.userName = "Ann Caller";
        s.connectShown = "2400";
        s.sessionEnd = secondsSinceMidnight(s) + 3600;
        s.sessionEndSet = true;
        drawStatusBar(s);
        s.outText = "Your answer: ";
        s.noLineEnd = true;  // as at a prompt
        forgetSent();
    }
};

TEST_F(SysopShell, CallerIsToldBeforeAndAfterAndSeesNothingOfTheShell) {
    ScreenModel during;
    int presentsBefore = 0;
    fake.shell.whileRunning = [&] {
        during = screen();
        presentsBefore = fake.console.presents;
        fake.line.writes.push_back("<shell>");
        fake.clock.advanceSeconds(90);
    };
    const int presentsAtStart = fake.console.presents;
    sysopShell(session());

    ASSERT_EQ(fake.shell.runs, 1);
    const std::string sent = sentToCaller();
    const std::string before = sent.substr(0, sent.find("<shell>"));
    const std::string after = sent.substr(sent.find("<shell>") + 7);
    // At a prompt the first of the two line ends only continues the line.
    EXPECT_EQ(before, "\r\n" + yellow + "Sysop has dropped to DOS.  Please wait...\r\n");
    // The redrawn status bar's last line, then the message.
    EXPECT_EQ(after, yellow + std::string(79, ' ') + "\r\n" + "\r\n" + yellow +
                         "Sysop has returned from DOS, You may now resume...\r\n \r\n");

    // While the shell runs the sysop's screen holds only the header on row 1,
    // from column 23, and the status bar; it was shown before the shell started.
    EXPECT_GT(presentsBefore, presentsAtStart);
    EXPECT_EQ(during.trimmedRowText(1), std::string(22, ' ') + " Type EXIT to return to Tarquell");
    EXPECT_EQ(during.rowText(1).substr(22, 33), " Type EXIT to return to Tarquell ");
    const struct {
        int column, foreground;
    } header[] = {{23, 14}, {27, 14}, {28, 15}, {33, 15}, {34, 14}, {55, 14}};
    for (const auto& c : header) {
        EXPECT_EQ(during.cell(1, c.column).foreground, c.foreground) << "column " << c.column;
        EXPECT_EQ(during.cell(1, c.column).background, 1) << "column " << c.column;
    }
    for (int r = 2; r <= 23; ++r) EXPECT_EQ(during.trimmedRowText(r), "") << "row " << r;
    EXPECT_EQ(during.trimmedRowText(24).substr(0, 11), " Ann Caller");
    EXPECT_EQ(during.cursorRow(), 2);
    EXPECT_EQ(during.cursorColumn(), 1);

    // Afterwards: the bar redrawn, the message, and the pager's count reset.
    EXPECT_EQ(row(24).substr(0, 11), " Ann Caller");
    EXPECT_EQ(row(24).substr(75), " 58") << "the shell's time is charged";
    EXPECT_EQ(row(2), "Sysop has returned from DOS, You may now resume...");
    EXPECT_EQ(session().lineCount, 0);
}

TEST_F(SysopShell, ShellThatCannotStartIsTheDoorsErrorWithNoReturnMessage) {
    fake.shell.whileRunning = [] { throw DoorError{errors::fileNotFound}; };
    try {
        sysopShell(session());
        FAIL() << "the shell's failure went unnoticed";
    } catch (const DoorError& error) {
        EXPECT_EQ(error.code, errors::fileNotFound);
    }
    EXPECT_EQ(fake.line.sent().find("returned from DOS"), std::string::npos);
}

TEST_F(SysopShell, CarrierLostDuringTheShellEndsTheDoorAtTheReturn) {
    fake.shell.whileRunning = [this] { fake.line.carrier = false; };
    EXPECT_THROW(sysopShell(session()), DoorEnded);
    EXPECT_EQ(fake.line.sent().find("returned from DOS"), std::string::npos);
    EXPECT_NE(screen().text().find("Carrier Dropped - Returning to Tarquell BBS"), std::string::npos);
}

// Through the whole door: Alt-D at a refused caller's prompt, a shell that
// cannot start, the error trap with its log line, the refused status.
class SysopShellInARun : public DoorFixture {};

TEST_F(SysopShellInARun, ShellThatCannotStartEndsThroughTheErrorTrap) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}});
    session().shellKeyAllowed = true;
    fake.shell.whileRunning = [] { throw DoorError{errors::fileNotFound}; };
    fake.console.press(KeyEvent{std::string("\0 ", 2), 32, shift::alt}, 1);
    EXPECT_EQ(run("door.cfg"), 25);
    EXPECT_EQ(fake.shell.runs, 1);
    EXPECT_EQ(log().rfind("Tarquell ERROR 53 at line 0 on ", 0), 0u) << log();
    EXPECT_NE(fake.line.sent().find("Error  53 in line  0"), std::string::npos);
}

}  // namespace
}  // namespace tarquell::testing
