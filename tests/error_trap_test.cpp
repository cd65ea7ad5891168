// The error trap: what both sides see, the log line, and failures inside it.

#include <gtest/gtest.h>

#include "src/supervision/error_trap.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

// The place before the number belongs to its sign: 57 gets a space there, while -5 puts its minus
// directly after ERROR.
TEST(ErrorLogLine, MatchesTheLogFormatByteForByte) {
    EXPECT_EQ(errorLogLine("Tarquell", 57, "12-21-1993", "11:22:33"),
              "Tarquell ERROR 57 at line 0 on 12-21-1993 at 11:22:33\r\n");
    EXPECT_EQ(errorLogLine("Tarquell", -5, "01-02-2026", "00:00:09"),
              "Tarquell ERROR-5 at line 0 on 01-02-2026 at 00:00:09\r\n");
}

class ErrorTrap : public DoorFixture {};

TEST_F(ErrorTrap, EmptyCommandLineReportsFiftyTwoAndLogsOneLine) {
    fake.clock.set(2026, 12, 22, 9, 8, 7);
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(row(2), "Invalid comand line parameters.");
    EXPECT_EQ(row(3), "Please notify SYSOP: Pgm failure in Tarquell");
    EXPECT_EQ(row(4), "Error  52 in line  0");
    EXPECT_EQ(row(5), "52 Bad file name or number: no configuration file given (tarquell --help)");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(row(7), "\xAE Closing the Door and Returning to BBS -- Please Wait \xAF");
    EXPECT_EQ(screen().cell(7, 1).foreground, 15);
    EXPECT_EQ(log(), "Tarquell ERROR 52 at line 0 on 12-22-2026 at 09:08:07\r\n");
}

TEST_F(ErrorTrap, TwoFailingRunsLeaveTwoLinesOlderFirst) {
    EXPECT_EQ(run("missing.cfg"), 1);
    FakePlatform second;
    second.clock.set(1993, 6, 15, 10, 0, 5);
    // The second platform starts with the files the first run left, log included, so its line must
    // be appended and not replace the older one. The first run used the fake clock's default start
    // of 10:00:00.
    second.files.files = fake.files.files;
    DoorSession again(second.platform());
    EXPECT_EQ(runDoor(again, "missing.cfg"), 1);
    EXPECT_EQ(second.files.files["morvasek.err"],
              "Tarquell ERROR 53 at line 0 on 06-15-1993 at 10:00:00\r\n"
              "Tarquell ERROR 53 at line 0 on 06-15-1993 at 10:00:05\r\n");
    EXPECT_EQ(row(1), "File not found");
}

// A write fails and the modem lowers clear-to-send with it: the report
// still reaches the caller, because from the trap on no write waits. The
// first write is the passed caller's whole screen at the close, so the
// status is the pass's.
TEST_F(ErrorTrap, LineFaultIsReportedToTheCallerWithoutWaitingForClearToSend) {
    remoteCaller("LEVELS", "10\r\n", {{15, "10"}});
    fake.line.failingWrites = 1;
    fake.line.dropClearToSendOnFailure = true;
    EXPECT_EQ(run("door.cfg"), 0);
    const std::string sent = fake.line.sent();
    EXPECT_EQ(sent, "Comm Port I/O Error\r\nPlease notify SYSOP: Pgm failure in Tarquell\r\n"
                    "Error  57 in line  0\r\n\r\n\x1b[1;37;40m\xAE Closing the Door and Returning to BBS -- "
                    "Please Wait \xAF\r\n");
    EXPECT_GT(fake.line.writesWithoutClearToSend, 0);
    EXPECT_EQ(log().substr(0, 17), "Tarquell ERROR 57");
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"mcr>3", "close", "mcr<3"}));
}

TEST_F(ErrorTrap, ALineThatStaysBrokenIsGivenUpAndTheLogIsStillWritten) {
    remoteCaller("LEVELS", "10\r\n", {{15, "10"}});
    fake.line.failWrites = true;
    EXPECT_EQ(run("door.cfg"), 0);  // the check passed the caller before the first write
    EXPECT_TRUE(fake.line.writes.empty());
    EXPECT_EQ(log().substr(0, 17), "Tarquell ERROR 57");
    EXPECT_NE(screen().text().find("Comm Port I/O Error\nPlease notify SYSOP"), std::string::npos);
}

TEST_F(ErrorTrap, UnwritableLogIsShownLocallyAndTheDoorStillEnds) {
    // The fake files throw error 70 on the append, so this second failure happens inside the trap
    // while it handles error 53.
    fake.files.failures["morvasek.err"] = 70;
    EXPECT_EQ(run("missing.cfg"), 1);
    EXPECT_NE(screen().text().find("The error log morvasek.err could not be written: error 70"), std::string::npos);
    EXPECT_NE(screen().text().find("Closing the Door"), std::string::npos);
}

// The log line is written before the report's lines, so an ending that
// takes over at one of them (here the time limit) no longer loses it.
TEST_F(ErrorTrap, AnEndingInsideTheTrapTakesOverAfterTheLogLine) {
    prepareSession(false);
    DoorSession& s = session();
    s.sessionEnd = 0;
    s.sessionEndSet = true;
    EXPECT_THROW(errorTrap(s, 53), DoorEnded);
    EXPECT_EQ(log().substr(0, 17), "Tarquell ERROR 53");
    EXPECT_NE(fake.line.sent().find("File not found\r\n\x1b[0;1;41mFile not foundTIME LIMIT EXCEEDED!\r"),
              std::string::npos);
}

// A page length of 1e400 overflows at the first page test, and so does every
// page test of the trap's own report: the log still gets its line.
TEST_F(ErrorTrap, AReportWhoseLinesFailStillLeavesTheLogLine) {
    remoteCaller("LEVELS", "10\r\n", {{15, "10"}, {21, "1e400"}});
    EXPECT_EQ(run("door.cfg"), 1);
    EXPECT_EQ(log().substr(0, 17), "Tarquell ERROR 6 ");
}

// Without a terminal for the sysop, each report is also one line for the
// program's standard error (where the console sends it).
TEST_F(ErrorTrap, ReportsNameTheCodeItsMeaningAndTheFile) {
    EXPECT_EQ(run("door.cfg"), 1);
    EXPECT_EQ(fake.console.reports, (std::vector<std::string>{"error 53 (File not found): door.cfg"}));

    FakePlatform other;
    DoorSession empty(other.platform());
    EXPECT_EQ(runDoor(empty, ""), 1);
    EXPECT_EQ(other.console.reports,
              (std::vector<std::string>{"error 52 (Bad file name or number): no configuration file given (tarquell --help)"}));
}

// A clock that cannot be read from the start (a 32-bit time_t past 2038):
// an error ending like any other, named on standard error, logged without
// the time it cannot give.
TEST_F(ErrorTrap, AClockThatCannotBeReadIsAnErrorEnding) {
    remoteCaller("AGE 18", "", {{15, "30"}, {32, "01/01/70"}});
    fake.clock.readingsBeforeFailure = 0;
    EXPECT_EQ(run("door.cfg"), 1);
    EXPECT_EQ(fake.console.reports, (std::vector<std::string>{"error 6 (Overflow): the system clock"}));
    EXPECT_EQ(log(), "Tarquell ERROR 6 at line 0\r\n");
    EXPECT_NE(screen().text().find("6 Overflow: the system clock"), std::string::npos);
}

// Failing at any later reading, at a prompt or in the trap's own report, it
// still ends the door through its handlers with an exit status.
TEST_F(ErrorTrap, AClockThatFailsAtAnyReadingEndsTheDoor) {
    for (int readings = 1; readings <= 40; ++readings) {
        FakePlatform other;
        other.clock.set(2026, 12, 24, 12, 0, 0);
        writeRemoteCallerFiles(other.files, "LEVELS", "10\r\n", {{15, "25"}});
        other.line.callerTypes("\r", 5);
        other.clock.readingsBeforeFailure = readings;
        DoorSession door(other.platform());
        int status = -1;
        EXPECT_NO_THROW(status = runDoor(door, "door.cfg")) << readings << " readings";
        EXPECT_TRUE(status == 1 || status == 25) << status << " after " << readings << " readings";
        ASSERT_FALSE(other.console.reports.empty()) << readings << " readings";
        EXPECT_EQ(other.console.reports.front(), "error 6 (Overflow): the system clock") << readings << " readings";
    }
}

TEST_F(ErrorTrap, RefusedCallerKeepsTheRefusedStatusAfterAnError) {
    prepareSession(true);
    DoorSession& s = session();
    s.outcome = CheckOutcome::refused;
    // Without a refusal the trapped errors in these tests end with status 1; here the 25 already
    // decided must survive.
    s.refusedStatus = 25;
    try {
        errorTrap(s, 57);
        FAIL() << "the trap returned";
    } catch (const DoorEnded& ended) {
        EXPECT_EQ(ended.status, 25);
    }
}

}  // namespace
}  // namespace tarquell::testing
