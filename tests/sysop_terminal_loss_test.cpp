// The sysop's terminal going away while the door runs: the caller's hang-up
// in a local session, nothing to the caller in a remote one.

#include <gtest/gtest.h>

#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

class SysopTerminalLoss : public DoorFixture {};

TEST_F(SysopTerminalLoss, EndsALocalSessionThroughTheCarrierEnding) {
    fake.console.loseTerminal(2);
    fake.console.type("\r", 5);  // typed on a terminal that is gone
    const long long start = fake.clock.milliseconds();
    EXPECT_EQ(run("LOCAL"), 1);
    EXPECT_EQ(row(5), std::string(23, ' ') + "Carrier Dropped - Returning to DOS");
    EXPECT_EQ(fake.clock.milliseconds() - start, 2000) << "ended when the terminal went";
}

TEST_F(SysopTerminalLoss, LeavesARemoteCallerServedToTheNormalEnd) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}});
    fake.console.loseTerminal(2);
    fake.line.callerTypes("\r", 5);
    EXPECT_EQ(run("door.cfg"), 25);
    const std::string sent = fake.line.sent();
    EXPECT_NE(sent.find("] to continue...\r\n"), std::string::npos) << "the caller's answer was taken";
    EXPECT_EQ(sent.find("Carrier"), std::string::npos);
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"mcr>3", "close", "mcr<3"})) << "the denied ending";
}

TEST_F(SysopTerminalLoss, AStopSignalWithItStillEndsARemoteSession) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}});
    fake.console.loseTerminal(2);
    fake.waiter.stopAfter(2);
    fake.line.callerTypes("\r", 5);
    EXPECT_EQ(run("door.cfg"), 25) << "refused before the ending";
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"close", "mcr>0", "mcr<1"})) << "the carrier ending";
    EXPECT_EQ(row(5), std::string(18, ' ') + "Carrier Dropped - Returning to Tarquell BBS");
}

}  // namespace
}  // namespace tarquell::testing
