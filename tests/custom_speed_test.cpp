// Speeds without a termios constant, through termios2.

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
        EXPECT_EQ(setCustomSpeed(slave, speed), speed);
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the other modes stay";
        EXPECT_EQ(after.c_cflag & CSIZE, before.c_cflag & CSIZE);
    }
    EXPECT_EQ(setCustomSpeed(-1, 14400), -1);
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

}  // namespace
}  // namespace tarquell
