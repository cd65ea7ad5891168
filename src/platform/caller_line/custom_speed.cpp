#include "src/platform/caller_line/custom_speed.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tarquell {

long setCustomSpeed(int fd, long bitsPerSecond) {
    termios2 mode{};
    if (::ioctl(fd, TCGETS2, &mode) != 0) return -1;
    mode.c_cflag = (mode.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    mode.c_ospeed = static_cast<speed_t>(bitsPerSecond);
    mode.c_ispeed = static_cast<speed_t>(bitsPerSecond);
    if (::ioctl(fd, TCSETS2, &mode) != 0) return -1;
    termios2 taken{};
    if (::ioctl(fd, TCGETS2, &taken) != 0) return -1;
    return static_cast<long>(taken.c_ospeed);
}

bool speedWithinTolerance(long wanted, long actual) {
    const long difference = actual > wanted ? actual - wanted : wanted - actual;
    return difference * 50 <= wanted;
}

}  // namespace tarquell
