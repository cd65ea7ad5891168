// Setting a port's speed, reading it back and the UART divisor rule.

#include "src/platform/caller_line/custom_speed.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace tarquell {
namespace {

// A pseudo-terminal takes any speed it is given, so what the call set can be
// read back through the ordinary termios as well.
TEST(CustomSpeed, SetsBothDirectionsAndReadsBack) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    for (const long speed : {14400L, 28800L, 33600L, 31250L}) {
        EXPECT_TRUE(setCustomSpeed(slave, speed));
        EXPECT_EQ(reportedSpeed(slave), speed);
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the other modes stay";
        EXPECT_EQ(after.c_cflag & CSIZE, before.c_cflag & CSIZE);
    }
    // A speed set with its termios constant reads back as bits per second too.
    termios constant = before;
    ::cfsetospeed(&constant, B2400);
    ::cfsetispeed(&constant, B2400);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &constant), 0);
    EXPECT_EQ(reportedSpeed(slave), 2400);
    EXPECT_EQ(uartBaseClock(slave), 0) << "a pseudo-terminal has no UART";
    EXPECT_FALSE(setCustomSpeed(-1, 14400));
    EXPECT_EQ(reportedSpeed(-1), -1);
    ::close(slave);
    ::close(master);
}

TEST(CustomSpeed, WithinTwoPercentIsTaken) {
    const struct {
        long wanted, actual;
        bool taken;
    } cases[] = {{14400, 14400, true}, {14400, 14688, true}, {14400, 14112, true},
                 {14400, 14689, false}, {14400, 14111, false}, {33600, 0, false}};
    for (const auto& c : cases) EXPECT_EQ(speedWithinTolerance(c.wanted, c.actual), c.taken) << c.actual;
}

// The 8250's clock of 115200 makes only 115200 / n; a UART with a faster
// clock comes close to more speeds.
TEST(CustomSpeed, TheNearestDivisorMustComeWithinTwoPercent) {
    const struct {
        long clock, wanted, divisor, made;
        bool settable;
    } cases[] = {
        {115200, 300, 384, 300, true},
        {115200, 2400, 48, 2400, true},
        {115200, 9600, 12, 9600, true},
        {115200, 14400, 8, 14400, true},
        {115200, 19200, 6, 19200, true},
        {115200, 28800, 4, 28800, true},
        {115200, 33600, 3, 38400, false},  // 3.43 rounds to 3: 14% fast
        {115200, 38400, 3, 38400, true},
        {115200, 56000, 2, 57600, false},  // 2.9% fast
        {115200, 57600, 2, 57600, true},
        {115200, 76800, 2, 57600, false},  // 1.5 rounds up
        {115200, 115200, 1, 115200, true},
        {115200, 230400, 1, 115200, false},  // above the clock: no divisor below 1
        {115200, 250000, 1, 115200, false},
        {115200, 1, 65535, 2, false},  // the latch holds 16 bits
        {115200, 50, 2304, 50, true},
        {1500000, 33600, 45, 33333, true},  // 0.8% slow
        {24000000, 33600, 714, 33613, true},
        {24000000, 250000, 96, 250000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted) + " bps from " + std::to_string(c.clock));
        EXPECT_EQ(nearestDivisor(c.clock, c.wanted), c.divisor);
        EXPECT_EQ(divisorSpeed(c.clock, c.wanted), c.made);
        EXPECT_EQ(speedWithinTolerance(c.wanted, divisorSpeed(c.clock, c.wanted)), c.settable);
    }
}

}  // namespace
}  // namespace tarquell
