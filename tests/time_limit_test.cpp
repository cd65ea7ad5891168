// The caller's time: warnings in the last three minutes, expiry, sysop keys.

#include <gtest/gtest.h>

#include "src/common/door_clock.hpp"
#include "src/supervision/time_limit.hpp"
#include "src/terminal/output.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

class TimeLimit : public DoorFixture {
protected:
    void SetUp() override { prepareSession(false); }
    // The caller's time ends `seconds` from now.
    void timeLeft(float seconds) {
        session().sessionEnd = secondsSinceMidnight(session()) + seconds;
        session().sessionEndSet = true;
    }
    void printLineAfter(double seconds) {
        fake.clock.advanceSeconds(seconds);
        session().outText = "line";
        emitLine(session());
    }
    std::string warnings() {
        std::string shown;
        const std::string sent = sentToCaller();
        for (std::size_t at = sent.find("** You have"); at != std::string::npos; at = sent.find("** You have", at + 1))
            shown += sent.substr(at + 11, 2) + "|";
        return shown;
    }
};

TEST_F(TimeLimit, WarningsFollowTheScheduleOfWholeMinutes) {
    timeLeft(181);
    printLineAfter(1);  // 180 s left: not yet
    EXPECT_EQ(warnings(), "");
    printLineAfter(1);  // 179 s
    printLineAfter(1);  // 178 s: the same figure again
    EXPECT_EQ(warnings(), " 2|");
    printLineAfter(59);  // 119 s
    printLineAfter(60);  // 59 s
    EXPECT_EQ(warnings(), " 2| 1| 0|");
    EXPECT_NE(screen().text().find("** You have 0 minutes remaining! **\n"), std::string::npos);
}

// The closing line prints what outText still holds: the line just printed,
// when it was printed with text of its own.
TEST_F(TimeLimit, RemoteWarningIsTextLfBellThenTheClosingLine) {
    timeLeft(150);
    session().outText = "line";
    emitLine(session());
    EXPECT_EQ(sentToCaller(), "line\r\n** You have 2 minutes remaining! **\n\aline\r\n");
    session().outText = "piece";
    emitBrightWhite(session());
    forgetSent();
    fake.clock.advanceSeconds(60);
    emitLine(session());
    EXPECT_EQ(sentToCaller(), "\r\n** You have 1 minutes remaining! **\n\a\r\n");
}

TEST_F(TimeLimit, ExactlyAtTheEndTheDoorGoesOn) {
    timeLeft(2);
    printLineAfter(2);
    EXPECT_EQ(sentToCaller().find("TIME LIMIT"), std::string::npos);
}

// The expiry ends the door in the middle of a burst: the burst and the
// message go in one write without waiting, though the modem holds
// clear-to-send low.
TEST_F(TimeLimit, ExpiryOneSecondPastTheEndSendsCrAloneWithoutWaitingAndClosesSnapshotFirst) {
    timeLeft(0);
    fake.clock.advanceSeconds(1);
    fake.line.clearToSend = false;
    session().outText = "last";
    EXPECT_THROW(emitLine(session()), DoorEnded);
    EXPECT_EQ(fake.line.writes, (std::vector<std::string>{"last\r\n\x1b[0;1;41mlastTIME LIMIT EXCEEDED!\r"}));
    EXPECT_EQ(fake.line.writesWithoutClearToSend, 1);
    EXPECT_EQ(row(2), "lastTIME LIMIT EXCEEDED!");
    EXPECT_EQ(screen().cell(2, 5).background, 4);
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"mcr>3", "close", "mcr<3"}));
}

TEST_F(TimeLimit, SysopAddsFiveMinutesAfterTheTwoMinuteWarning) {
    timeLeft(150);
    printLineAfter(0);
    sysopAddTime(session());
    printLineAfter(300);   // the window again: 2 equals the last figure shown
    printLineAfter(60);    // 90 s left
    EXPECT_EQ(warnings(), " 2| 1|");
}

TEST_F(TimeLimit, SysopTakesAwayFiveMinutesWithFewerLeft) {
    timeLeft(200);
    sysopRemoveTime(session());
    session().outText = "next";
    EXPECT_THROW(emitLine(session()), DoorEnded);
    EXPECT_NE(fake.line.sent().find("TIME LIMIT EXCEEDED!\r"), std::string::npos);
}

TEST_F(TimeLimit, ASessionStartingWithUnderAMinuteShowsNoWarning) {
    timeLeft(50);
    printLineAfter(1);
    EXPECT_EQ(warnings(), "");
}

TEST_F(TimeLimit, ChecksWaitUntilStartUpHasSetTheEnd) {
    session().outText = "early";
    emitLine(session());
    EXPECT_EQ(sentToCaller(), "early\r\n");
}

class TimeLimitRun : public DoorFixture {};

TEST_F(TimeLimitRun, EmptyMinutesLeftEndsTheDoorAtTheFirstLine) {
    localCaller("LEVELS", "20\r\n", {{15, "20"}, {19, ""}});
    EXPECT_EQ(run("door.cfg"), 1);
    // The form feed line is the first line printed; the expiry prints what it left pending.
    EXPECT_EQ(row(2), "\x0C" "TIME LIMIT EXCEEDED!");
    EXPECT_TRUE(log().empty());
}

// The clock goes on past 86 400 after midnight, so the end still falls due.
TEST_F(TimeLimit, SessionAcrossMidnightEndsNineteenMinutesAfter) {
    FakePlatform late;
    late.clock.set(2026, 12, 21, 23, 50, 0);
    DoorSession s(late.platform());
    s.crText = "\r";
    s.localMode = true;
    s.sessionEnd = secondsSinceMidnight(s) + 30 * 60 - 60;
    s.sessionEndSet = true;
    EXPECT_FLOAT_EQ(s.sessionEnd, 87540);
    late.clock.set(2026, 12, 22, 0, 17, 30);
    emitLine(s);
    late.clock.set(2026, 12, 22, 0, 19, 0);
    EXPECT_FLOAT_EQ(secondsSinceMidnight(s), 87540);
    emitLine(s);
    late.clock.set(2026, 12, 22, 0, 19, 1);
    EXPECT_THROW(emitLine(s), DoorEnded);
    EXPECT_NE(late.console.screen().text().find("TIME LIMIT EXCEEDED!"), std::string::npos);
    EXPECT_NE(late.console.screen().text().find("** You have 1 minutes remaining! **"), std::string::npos);
}

}  // namespace
}  // namespace tarquell::testing
