/*
 * Talks to the serial driver through raw ioctls on termios2, and works out in whole numbers which
 * rate a UART's divisor really gives. The ioctl functions report failure by their return value,
 * and the arithmetic keeps no state.
 */
#include "src/platform/caller_line/custom_speed.hpp"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace tarquell {

namespace {

// The UART's divisor latch holds 16 bits.
constexpr long largestDivisor = 65535;

}  // namespace

bool setCustomSpeed(int fd, long bitsPerSecond) {
    termios2 mode{};
    if (::ioctl(fd, TCGETS2, &mode) != 0) return false;
    // BOTHER lies inside the CBAUD field, so both the output and the input copy are cleared first;
    // a leftover bit would select another rate.
    mode.c_cflag = (mode.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    mode.c_ospeed = static_cast<speed_t>(bitsPerSecond);
    mode.c_ispeed = static_cast<speed_t>(bitsPerSecond);
    return ::ioctl(fd, TCSETS2, &mode) == 0;
}

long reportedSpeed(int fd) {
    termios2 mode{};
    if (::ioctl(fd, TCGETS2, &mode) != 0) return -1;
    return static_cast<long>(mode.c_ospeed);
}

long uartBaseClock(int fd) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || serial.baud_base < 0) return 0;
    return serial.baud_base;
}

long nearestDivisor(long baseClock, long wanted) {
    // Adding half of wanted rounds to the nearest divisor: 115200 and 33600 give 132000 / 33600 =
    // 3, which divisorSpeed turns into 38400.
    return std::clamp((baseClock + wanted / 2) / wanted, 1L, largestDivisor);
}

long divisorSpeed(long baseClock, long wanted) {
    const long divisor = nearestDivisor(baseClock, wanted);
    return (baseClock + divisor / 2) / divisor;
}

bool speedWithinTolerance(long wanted, long actual) {
    const long difference = actual > wanted ? actual - wanted : wanted - actual;
    // For 33600 the largest difference that passes is 672, so 38400 fails.
    return difference * 50 <= wanted;
}

}  // namespace tarquell
