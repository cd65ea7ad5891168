// The seven endings: close order, DTR kept, exit status.

#include <gtest/gtest.h>

#include "src/line/endings.hpp"
#include "src/line/line_checks.hpp"
#include "src/supervision/error_trap.hpp"
#include "src/supervision/return_to_bbs.hpp"
#include "src/terminal/line_input.hpp"
#include "src/terminal/output.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

using Events = std::vector<std::string>;
// The fake close clears the modem control register, so a read after it gives 0 and the door writes
// 0 | 1 = 1: DTR comes back up, RTS stays down.
const Events closeFirst{"close", "mcr>0", "mcr<1"};
// Here the register is read as 3 while the line is still open, and that value is written back
// after the close has cleared it, which raises both DTR and RTS again.
const Events snapshotFirst{"mcr>3", "close", "mcr<3"};

// `cause` must leave by throwing DoorEnded; `order` points at one of the two lists above, which
// outlive the cases.
struct EndingCase {
    const char* name;
    void (*cause)(DoorSession&, FakePlatform&);
    const Events* order;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

class Ending : public DoorFixture, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(Ending, ClosesInItsOrderAndLeavesDtrUp) {
    prepareSession(false);
    DoorSession& s = session();
    try {
        GetParam().cause(s, fake);
        FAIL() << "the ending returned";
    } catch (const DoorEnded& ended) {
        // The thrown status must agree with the outcome left in the session, so a case needs no
        // expected number of its own.
        EXPECT_EQ(ended.status, exitStatusFor(s));
    }
    EXPECT_EQ(fake.line.events, *GetParam().order);
    // Bit 0 is DTR; it is set in both 1 and 3, so one check fits either order.
    EXPECT_EQ(fake.line.modemControl & 1, 1);
    EXPECT_TRUE(fake.line.closed);
}

INSTANTIATE_TEST_SUITE_P(
    All, Ending,
    ::testing::Values(
        EndingCase{"Idle", [](DoorSession& s, FakePlatform&) { readLine(s); }, &closeFirst},
        EndingCase{"Carrier",
                   [](DoorSession& s, FakePlatform& f) {
                       // The fake waiter jumps the clock to the scheduled change, so the ten
                       // seconds cost no real time.
                       f.line.dropCarrier(10);
                       readLine(s);
                   },
                   &closeFirst},
        EndingCase{"TimeLimit",
                   [](DoorSession& s, FakePlatform&) {
                       // The end has already passed and is marked as set, so the next output finds
                       // the time used up.
                       s.sessionEnd = -1;
                       s.sessionEndSet = true;
                       emitLine(s);
                   },
                   &snapshotFirst},
        EndingCase{"ReturnToBbs", [](DoorSession& s, FakePlatform&) { returnToBbs(s); }, &closeFirst},
        EndingCase{"Error", [](DoorSession& s, FakePlatform&) { errorTrap(s, 57); }, &snapshotFirst},
        EndingCase{"Passed",
                   [](DoorSession& s, FakePlatform&) {
                       s.outcome = CheckOutcome::passed;
                       passedEnding(s);
                   },
                   &closeFirst},
        EndingCase{"Denied",
                   [](DoorSession& s, FakePlatform&) {
                       s.dropLines[15] = "300";
                       s.outcome = CheckOutcome::refused;
                       s.refusedStatus = refusedStatusFor(300);
                       deniedEnding(s);
                   },
                   &snapshotFirst}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExitStatus, RefusedLevelsGiveTheirLowByteButNeverZero) {
    // 256 and -256 have a low byte of 0, which becomes 1 because 0 is the status of a passed
    // check; 300 gives 300 - 256 = 44.
    const std::pair<int, int> cases[] = {{10, 10}, {255, 255}, {256, 1}, {300, 44}, {-1, 255}, {0, 1}, {-256, 1}};
    for (const auto& [level, status] : cases) EXPECT_EQ(refusedStatusFor(level), status) << level;
}

TEST(ExitStatus, EveryEndingFollowsTheOutcome) {
    FakePlatform fake;
    DoorSession s(fake.platform());
    EXPECT_EQ(exitStatusFor(s), 1);
    s.outcome = CheckOutcome::refused;
    s.refusedStatus = 25;
    EXPECT_EQ(exitStatusFor(s), 25);
    // refusedStatus still holds 25 here, so the 0 shows that the outcome decides and an old
    // refusal number is ignored.
    s.outcome = CheckOutcome::passed;
    EXPECT_EQ(exitStatusFor(s), 0);
}

TEST(ClearToSend, AModemThatHoldsItLowKeepsTheDoorWaitingAndOnlyThen) {
    FakePlatform fake;
    DoorSession s(fake.platform());
    s.remoteChannel = fake.line.open("COM1:2400");
    s.msrPort = 1022;
    fake.line.clearToSend = false;
    fake.line.setClearToSend(true, 30);
    const long long before = fake.clock.milliseconds();
    waitClearToSend(s);
    EXPECT_EQ(fake.clock.milliseconds() - before, 30000);
    const int waits = fake.waiter.waits;
    waitClearToSend(s);
    EXPECT_EQ(fake.waiter.waits, waits);
    s.errorTrapped = true;
    fake.line.clearToSend = false;
    waitClearToSend(s);
    s.errorTrapped = false;
    fake.waiter.stopAfter(5);
    EXPECT_THROW(waitClearToSend(s), DoorEnded);
}

TEST(StopSignal, EndsTheDoorLikeALostCarrier) {
    FakePlatform fake;
    DoorSession s(fake.platform());
    s.config.bbsName = "Home BBS";
    s.crText = "\r";
    s.remoteChannel = fake.line.open("COM1:2400");
    s.mcrPort = 1020;
    s.msrPort = 1022;
    fake.waiter.stopAfter(2);
    EXPECT_THROW(readLine(s), DoorEnded);
    EXPECT_EQ(fake.console.screen().trimmedRowText(5), std::string(20, ' ') + "Carrier Dropped - Returning to Home BBS");
    EXPECT_EQ(fake.console.screen().cell(5, 21).foreground, 12);
    EXPECT_EQ(fake.line.events, closeFirst);
    // The notice appears on the local screen only; nothing is sent to the caller.
    EXPECT_EQ(fake.line.sent(), "");
}

}  // namespace
}  // namespace tarquell::testing
