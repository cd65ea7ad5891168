// Modes set in one system call give what tcsetattr gives: the same result,
// the same error, the same modes on the terminal.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "src/platform/terminal_modes.hpp"

namespace tarquell {
namespace {

// What one way of setting the modes led to: its return value, its errno, which counts only when
// the call failed, and the modes read back afterwards.
struct Outcome {
    int result = 0;
    int error = 0;
    termios modes{};
};

// Includes the line discipline and both speeds, and reads the speeds through the library's
// functions instead of the structure's fields.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_line == b.c_line && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(TerminalModes, SetAsTcsetattrSetsThem) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int fd = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios start{};
    ASSERT_EQ(tcgetattr(fd, &start), 0);
    termios raw = start;
    cfmakeraw(&raw);
    raw.c_cflag |= CREAD;  // a pseudo-terminal keeps it on whatever it is told

    const struct {
        const char* name;
        termios before;
        tcflag_t cflagOn, cflagOff;
        bool inputSpeedZero;
    } cases[] = {
        {"raw, the frame kept", start, 0, 0, false},
        {"no change at all", raw, 0, 0, false},
        {"raw with 7 bits and parity, which the pseudo-terminal does not take", start, CS7 | PARENB, CSIZE, false},
        {"only 7 bits and parity, nothing that it takes", raw, CS7 | PARENB, CSIZE, false},
        {"the receiver off", start, 0, CREAD, false},
        {"input speed 0, the output's", start, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        termios wanted = raw;
        // The bits are cleared before others are set, because a character size is a field of two
        // bits: CS7 added to CS8 without clearing CSIZE would remain CS8.
        wanted.c_cflag = (wanted.c_cflag & ~c.cflagOff) | c.cflagOn;
        // For tcsetattr an input speed of B0 means the same speed as the output.
        if (c.inputSpeedZero) cfsetispeed(&wanted, B0);
        // Puts the terminal back to the case's starting modes before each way is tried, so that
        // both begin alike. The modes are read back, as the terminal may not have taken them
        // exactly as given.
        const auto outcomeOf = [&](auto set) {
            EXPECT_EQ(tcsetattr(fd, TCSANOW, &c.before), 0);
            termios current{};
            EXPECT_EQ(tcgetattr(fd, &current), 0);
            Outcome outcome;
            errno = 0;
            outcome.result = set(current);
            // Saved at once, before the next tcgetattr can change errno.
            outcome.error = errno;
            EXPECT_EQ(tcgetattr(fd, &outcome.modes), 0);
            return outcome;
        };
        const Outcome library = outcomeOf([&](const termios&) { return tcsetattr(fd, TCSANOW, &wanted); });
        const Outcome ours = outcomeOf([&](const termios& current) { return setTerminalModes(fd, current, wanted); });
        EXPECT_EQ(ours.result, library.result);
        // errno is compared only on failure, since a successful call need not leave it at 0.
        if (library.result != 0) {
            EXPECT_EQ(ours.error, library.error);
        }
        EXPECT_TRUE(sameModes(ours.modes, library.modes));
    }
    EXPECT_EQ(setTerminalModes(-1, start, raw), -1);
    EXPECT_EQ(errno, EBADF);
    close(fd);
    close(master);
}

}  // namespace
}  // namespace tarquell
