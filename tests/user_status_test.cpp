// The sysop's view of the caller's record (F2): the screen, what the caller
// is told, the masked password and the hot keys served during the display.

#include <gtest/gtest.h>

#include <string>

#include "src/common/door_clock.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/supervision/time_limit.hpp"
#include "src/supervision/user_status.hpp"
#include "src/terminal/status_bar.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

// The exact bytes sent, with the name that prepare puts in sysopName; the two leading line feeds
// have no CR.
const std::string pleaseWait = "\n\nPlease wait while Joe Sysop views your user record.\r\n";
const std::string finished = "\aSysop is finished.  The Tarquell will now resume.\r\n";

class UserStatus : public DoorFixture {
protected:
    // Has to come first in a test, before keys are queued or the display is shown. The clock-based
    // end leaves the caller 60 minutes, and forgetSent comes last so that sentToCaller holds only
    // what the display itself sends.
    void prepare(bool local) {
        prepareSession(local);
        DoorSession& s = session();
        s.config.sysopName = "Joe Sysop";
        s.userName = "Ann Caller";
        s.connectShown = local ? "Local" : "2400";
        s.dropLines[15] = "20";
        s.dropLines[11] = "Springfield, IL";
        s.dropLines[44] = "10:00:00";
        // Seven characters, to match the seven asterisks expected on the screen.
        s.dropLines[14] = "SECRET7";
        s.dropLines[32] = "01/05/75";
        s.dropLines[12] = "555-1234";
        s.dropLines[28] = "3";
        s.dropLines[29] = "14";
        s.dropLines[16] = "42";
        s.dropLines[17] = "06/14/93";
        s.sessionEnd = secondsSinceMidnight(s) + 3600;
        s.sessionEndSet = true;
        drawStatusBar(s);
        forgetSent();
    }
    // The hook passes keys to noteHotKey, which notes them for serveHotKeys to act on. The second
    // and third values of an entry match the shift value and code of f2 and up below.
    void useHotKeys() {
        session().hotKeys = {
            HotKey{2, 0, 60, true, false, false, showUserStatus},
            HotKey{17, shift::extendedPrefix, 72, true, false, false, sysopAddTime},
        };
        fake.console.keyHook = [this](const KeyEvent& key) { return noteHotKey(session(), key); };
    }
};

// The length 2 is needed: the text starts with a NUL, and without a length the string would be
// empty.
const KeyEvent f2{std::string("\0<", 2), 60, 0};
const KeyEvent up{std::string("\0H", 2), 72, shift::extendedPrefix};

// With no key ever pressed the fake's wait cannot end: the display stops
// there, standing on the screen.
TEST_F(UserStatus, ShowsTheRecordToTheSysopWithThePasswordMasked) {
    prepare(false);
    EXPECT_THROW(showUserStatus(session()), WouldWaitForever);

    const char* expected[] = {
        "",
        "Displaying user status for Ann Caller",
        "",
        "   Security Level      : 20",
        "   Location            : Springfield, IL",
        "   Time Door Entered   : 10:00:00",
        "   Users Password      : *******",
        "   Date of Birth       : 01/05/75",
        "   Phone Number        : 555-1234",
        "   Total Uploads       : 3",
        "   Total Downloads     : 14",
        "   Total Times On      : 42",
        "   Last called on      : 06/14/93",
        "   Character Set       : cp437",
        "",
        "[Press any Key]",
    };
    // Screen rows count from 1 and the array from 0. Row 24 is left out of the blank rows because
    // the status bar stands there.
    for (int r = 1; r <= 16; ++r) EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
    for (int r = 17; r <= 23; ++r) EXPECT_EQ(row(r), "") << "row " << r;
    EXPECT_EQ(row(24).substr(0, 11), " Ann Caller") << "the status bar stays";

    // Column 28 is where the name starts, after the 27 characters of "Displaying user status for
    // "; the values of the record start in column 26.
    const struct {
        int row, column, foreground;
    } colours[] = {
        {2, 1, 11}, {2, 28, 12}, {4, 1, 11}, {4, 26, 14}, {7, 26, 14}, {13, 26, 14}, {14, 26, 14}, {16, 1, 12},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(screen().cell(c.row, c.column).foreground, c.foreground) << c.row << "," << c.column;
        EXPECT_EQ(screen().cell(c.row, c.column).background, 0);
    }
    // The prompt is 15 characters long and has no line end, so the cursor waits right after it, in
    // column 16.
    EXPECT_EQ(screen().cursorRow(), 16);
    EXPECT_EQ(screen().cursorColumn(), 16);
    EXPECT_TRUE(screen().cursorVisible());
    EXPECT_EQ(sentToCaller(), pleaseWait);
}

TEST_F(UserStatus, AnyKeyResumesAndTheCallersKeysStayOnTheLine) {
    prepare(false);
    // The caller's key comes before the sysop's. It must not end the display, and must still be
    // there to read afterwards.
    fake.line.callerTypes("z", 1);
    fake.console.type("q", 2);
    showUserStatus(session());

    EXPECT_EQ(sentToCaller(), pleaseWait + finished);
    EXPECT_EQ(fake.line.sent().find("SECRET"), std::string::npos);
    EXPECT_EQ(row(1), "Tarquell has sucessfully resumed.");
    for (int r = 2; r <= 23; ++r) EXPECT_EQ(row(r), "") << "row " << r;
    // The colours left set apply to whatever the door prints next.
    EXPECT_EQ(screen().foreground(), 14);
    EXPECT_EQ(screen().background(), 0);
    EXPECT_EQ(fake.console.readKey(), "") << "the key was taken";
    // Asserted, so that the test stops here rather than read a character that is not there.
    ASSERT_TRUE(session().remoteChannel->inputWaiting());
    EXPECT_EQ(session().remoteChannel->readCharacter(), 'z');
}

// No key can come from a terminal that has gone: the caller is told the
// display is over and the door goes on.
TEST_F(UserStatus, TheSysopsTerminalGoingAwayEndsTheDisplay) {
    prepare(false);
    fake.console.loseTerminal(5);
    // Has to return although no key is queued, where a terminal still present would give
    // WouldWaitForever.
    showUserStatus(session());
    EXPECT_EQ(sentToCaller(), pleaseWait + finished);
}

TEST_F(UserStatus, LocalSessionSendsNothing) {
    prepare(true);
    fake.console.type("q", 1);
    showUserStatus(session());
    // Counts writes rather than bytes, so even an empty write would fail.
    EXPECT_EQ(fake.line.writes.size(), 0u);
    EXPECT_EQ(row(1), "Tarquell has sucessfully resumed.");
}

// F2 three times during the display shows it once more; Up adds five
// minutes at once while the display goes on.
TEST_F(UserStatus, HotKeysDuringTheDisplay) {
    prepare(false);
    useHotKeys();
    const long long start = fake.clock.milliseconds();
    fake.console.press(f2);
    // These arrive while the first display waits. They are noted together as one request, served
    // once that display has ended.
    for (int i = 0; i < 3; ++i) fake.console.press(f2, 1);
    fake.console.press(up, 2);
    // One key for each display: a ends the first at 3 seconds, b the second at 4. A third display
    // would find no key and throw WouldWaitForever.
    fake.console.type("a", 3);
    fake.console.type("b", 4);
    // Lets the console hand the first F2 to the hook, so that serveHotKeys finds it noted.
    fake.console.pollKeys();
    serveHotKeys(session());

    EXPECT_EQ(sentToCaller(), pleaseWait + finished + pleaseWait + finished);
    // 60 minutes and the 5 added make 3900 seconds; less the 2 to 4 seconds gone by, that is 64
    // whole minutes.
    EXPECT_EQ(row(24).substr(75), " 64") << "the minutes left, refreshed during the display";
    EXPECT_EQ(fake.clock.milliseconds(), start + 4000) << "the second display ended at the second key";
}

}  // namespace
}  // namespace tarquell::testing
