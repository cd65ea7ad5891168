// A caller who stops reading: while output waits for room (or for
// clear-to-send), the door goes on as at a prompt, and output that has not
// moved for the idle limit ends it like a caller who stops typing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fakes/caller_bytes.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

constexpr long long firstWriteTakes = 64;  // what the line takes before the caller stops reading
const std::string levelMessage = std::string(22, ' ') + "Checking your Security Level... ";

struct HeldCase {
    const char* name;
    void (*arrange)(FakePlatform&);
    const char* minutesLeft;  // drop-file line 19
    double endsAfterSeconds;  // from the start: the wait begins at once, at the prompt
    const char* reason;       // what the sysop is told
};

std::ostream& operator<<(std::ostream& out, const HeldCase& c) { return out << c.name; }

void noMoreRoom(FakePlatform& fake) { fake.line.room = firstWriteTakes; }

class HeldOutput : public DoorFixture, public ::testing::WithParamInterface<HeldCase> {};

// A refused caller (level 25) sends and never reads. The door ends through
// the carrier ending with the refused status, whatever ends the wait.
TEST_P(HeldOutput, EndsTheDoorWithTheRefusedStatus) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}, {19, GetParam().minutesLeft}});
    GetParam().arrange(fake);
    fake.line.callerTypes(std::string(2000, 'x'), 1);
    const long long startMs = fake.clock.milliseconds();

    EXPECT_EQ(run("door.cfg"), 25);
    EXPECT_NEAR((fake.clock.milliseconds() - startMs) / 1000.0, GetParam().endsAfterSeconds, 0.1);
    const std::vector<std::string>& reports = fake.console.reports;
    EXPECT_NE(std::find(reports.begin(), reports.end(), GetParam().reason), reports.end())
        << (reports.empty() ? "no report" : reports.back());
    // What went is the start of the screen, and nothing was written while held.
    const std::string sent = fake.line.sent();
    EXPECT_EQ(sent, (expectedOpeningBytes(levelMessage) + expectedRefusalBytes(""))
                        .substr(0, sent.size()));
    EXPECT_TRUE(fake.line.closed);
    EXPECT_EQ(fake.line.modemControl & modemControl::dataTerminalReady, modemControl::dataTerminalReady);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HeldOutput,
    ::testing::Values(
        // Five minutes, on the door's clock of whole seconds, as at a prompt.
        HeldCase{"LineWithoutRoom", noMoreRoom, "60", 301, "the caller stopped reading"},
        HeldCase{"ModemHoldingClearToSendLow", [](FakePlatform& f) { f.line.clearToSend = false; }, "60", 301,
                 "the caller stopped reading"},
        HeldCase{"StopSignal",
                 [](FakePlatform& f) {
                     noMoreRoom(f);
                     f.waiter.stopAfter(10);
                 },
                 "60", 10, "stopped by a hang-up or terminate signal"},
        HeldCase{"SysopsReturnKey",
                 [](FakePlatform& f) {
                     noMoreRoom(f);
                     f.console.press(KeyEvent{std::string("\0D", 2), 68, 0}, 20);  // F10
                 },
                 "60", 20, "the sysop has sent the caller back to the BBS"},
        // 5 minutes left: the door ends one minute before them.
        HeldCase{"TimeLimit", noMoreRoom, "5", 241, "the caller's time limit is exceeded"}),
    [](const auto& info) { return std::string(info.param.name); });

// Output that moves again, however slowly, is no caller who stopped
// reading: every byte arrives in order, and the prompt's five minutes count
// from when it has reached the caller.
TEST_F(HeldOutput, ACallerWhoReadsAgainSlowlyGetsEveryByte) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}, {19, "90"}});
    const std::string expected = expectedOpeningBytes(levelMessage) + expectedRefusalBytes("ok");
    fake.line.room = firstWriteTakes;
    long long room = firstWriteTakes;
    double at = 0;
    while (room < static_cast<long long>(expected.size())) {
        at += 240;  // less than the idle limit apart
        fake.line.callerReads(200, at);
        room += 200;
    }
    fake.line.callerTypes("ok\r", at + 1);
    EXPECT_EQ(run("door.cfg"), 25);
    EXPECT_EQ(fake.line.sent(), expected);
}

}  // namespace
}  // namespace tarquell::testing
