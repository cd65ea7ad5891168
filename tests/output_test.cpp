// Output to both sides: bursts, colours, line counting.

#include <gtest/gtest.h>

#include "src/common/door_clock.hpp"
#include "src/line/line_checks.hpp"
#include "src/terminal/output.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

class Output : public DoorFixture {};

using Writes = std::vector<std::string>;

// Text set in outText is taken by the colour routine, which queues its colour sequence and the
// text and leaves outText empty. emitLine then has only CR LF to add, so one line is counted
// although two calls printed.
TEST_F(Output, ColourRoutineThenLineEndSendsSequenceOnceThenTextThenCrThenLfInOneWrite) {
    prepareSession(false);
    DoorSession& s = session();
    s.outText = "Hello";
    emitBrightWhite(s);
    emitLine(s);
    EXPECT_TRUE(fake.line.writes.empty()) << "the burst goes at the next wait";
    // The deadline is in seconds since midnight, one second ahead on the door's clock. The wait is
    // what pushes the queued burst out, so the writes can be compared only after it.
    waitForInput(s, secondsSinceMidnight(s) + 1);
    EXPECT_EQ(fake.line.writes, (Writes{"\x1b[1;37;40mHello\r\n"}));
    EXPECT_EQ(row(1), "Hello");
    EXPECT_EQ(screen().cell(1, 1).foreground, 15);
    EXPECT_EQ(s.lineCount, 1);
    EXPECT_TRUE(s.outText.empty());
    EXPECT_TRUE(s.ansiPrefix.empty());
}

// Neither routine ends the line: B lands in column 2 of the same row and the line count stays 0.
// The sequences carry ANSI numbers and the screen holds PC numbers, so red is 41 for the caller
// but background 4 here.
TEST_F(Output, TwoColourRoutinesEachSendTheirOwnSequence) {
    prepareSession(false);
    DoorSession& s = session();
    s.outText = "A";
    emitWhiteOnRed(s);
    s.outText = "B";
    emitYellow(s);
    EXPECT_EQ(sentToCaller(), "\x1b[0;1;41mA\x1b[1;33;40mB");
    EXPECT_EQ(screen().cell(1, 1).background, 4);
    EXPECT_EQ(screen().cell(1, 2).foreground, 14);
    EXPECT_EQ(s.lineCount, 0);
}

// A burst goes as soon as it reaches the limit, and the rest waits for the next.
TEST_F(Output, ABurstGoesOnceItHoldsFourKibibytes) {
    prepareSession(false);
    session().dropLines[21] = "";  // no pager
    const std::string line(98, 'x');  // 100 bytes with CR LF
    for (int i = 0; i < 41; ++i) {
        session().outText = line;
        emitLine(session());
    }
    // The text of line 41 takes the burst past the limit; its CR LF starts the next.
    ASSERT_EQ(fake.line.writes.size(), 1u);
    // Forty lines make 40 * 100 = 4000 bytes, still under 4096. The 98 bytes of the next text
    // bring the burst to 4098, and it leaves before that line's CR LF is added.
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += line + "\r\n";
    EXPECT_EQ(fake.line.writes[0], forty + line);
    session().outText = "tail";
    emitLine(session());
    EXPECT_EQ(sentToCaller().substr(4098), "\r\ntail\r\n");
    EXPECT_EQ(fake.line.writes.size(), 2u);
}

// noLineEnd holds for one emitLine, which clears it again. The second call therefore ends the
// line, and the two calls count as one.
TEST_F(Output, ContinuationPrintsWithoutLineEndAndIsNotCounted) {
    prepareSession(false);
    DoorSession& s = session();
    s.outText = "ab";
    s.noLineEnd = true;
    emitLine(s);
    s.outText = "cd";
    emitLine(s);
    EXPECT_EQ(sentToCaller(), "abcd\r\n");
    EXPECT_EQ(row(1), "abcd");
    EXPECT_EQ(s.lineCount, 1);
    EXPECT_FALSE(s.noLineEnd);
}

// Clearing the colours affects what the caller is sent and not the local screen, which still gets
// the red background.
TEST_F(Output, WithoutGraphicsNoEscapeSequenceIsSent) {
    prepareSession(false);
    clearAnsiColors(session());
    session().outText = "plain";
    emitWhiteOnRed(session());
    emitLine(session());
    EXPECT_EQ(sentToCaller(), "plain\r\n");
    EXPECT_EQ(screen().cell(1, 1).background, 4);
}

// The line print checks the carrier after its writes, the colour routines
// before theirs: a caller who has gone gets the line, not the coloured text.
TEST_F(Output, CarrierCheckFollowsTheLineButPrecedesColouredText) {
    prepareSession(false);
    fake.line.carrier = false;
    session().outText = "last line";
    EXPECT_THROW(emitLine(session()), DoorEnded);
    EXPECT_EQ(fake.line.sent(), "last line\r\n");

    FakePlatform other;
    DoorSession s(other.platform());
    s.crText = "\r";
    s.remoteChannel = other.line.open("COM1:2400");
    s.mcrPort = 1020;
    s.msrPort = 1022;
    other.line.carrier = false;
    s.outText = "coloured";
    EXPECT_THROW(emitBrightWhite(s), DoorEnded);
    EXPECT_EQ(other.line.sent(), "");
    // No BBS name: the 31-character message is centred from column 25.
    EXPECT_EQ(s.platform.console.screen().trimmedRowText(5), std::string(24, ' ') + "Carrier Dropped - Returning to");
}

TEST_F(Output, TheBurstWaitsForClearToSend) {
    prepareSession(false);
    fake.line.clearToSend = false;
    // Clear to send is low now and comes back after 3 seconds of fake time, hence the 3000
    // milliseconds expected below.
    fake.line.setClearToSend(true, 3);
    const long long before = fake.clock.milliseconds();
    session().outText = "x";
    emitBrightWhite(session());
    emitLine(session());
    EXPECT_EQ(sentToCaller(), "\x1b[1;37;40mx\r\n");
    EXPECT_EQ(fake.line.writesWithoutClearToSend, 0);
    EXPECT_EQ(fake.clock.milliseconds() - before, 3000);
}

TEST_F(Output, LocalModeSendsNothingAndPagesAtTwentyOne) {
    prepareSession(true);
    DoorSession& s = session();
    // The Enter is queued before printing starts, so the pager finds its answer when it asks.
    fake.console.type("\r");
    for (int i = 0; i < 21; ++i) emitLine(s);
    EXPECT_TRUE(fake.line.openTexts.empty());
    EXPECT_EQ(s.platform.console.screen().trimmedRowText(23), "More: (Enter) or (C)ontinue, or (N)onstop?");
}

struct PageCase {
    const char* line21;
    int linesBeforePrompt;  // 0: never pauses within 60 lines
};

class PageLength : public DoorFixture, public ::testing::WithParamInterface<PageCase> {};

// The pager tests for equality, not for a threshold. "24" pauses after 22 lines and "3" after the
// first, while "2" gives 0, which the count has already passed once a line is printed.
TEST_P(PageLength, PagerOpensWhenTheCountEqualsLineTwentyOneLessTwo) {
    prepareSession(false);
    DoorSession& s = session();
    s.dropLines[21] = GetParam().line21;
    // Queued in advance, this answers the prompt inside emitLine, which could not return to the
    // loop otherwise.
    fake.line.callerTypes("n\r");
    int printed = 0;
    // The limit of 60 ends the cases that never pause.
    while (printed < 60 && sentToCaller().find("More:") == std::string::npos) {
        s.outText = "line";
        emitLine(s);
        ++printed;
    }
    const bool paused = sentToCaller().find("More:") != std::string::npos;
    EXPECT_EQ(paused ? printed : 0, GetParam().linesBeforePrompt);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PageLength,
                         ::testing::Values(PageCase{"24", 22}, PageCase{"10", 8}, PageCase{"", 0}, PageCase{"2", 0},
                                           PageCase{"24.5", 0}, PageCase{"3", 1}));

}  // namespace
}  // namespace tarquell::testing
