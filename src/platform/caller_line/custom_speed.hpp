#pragma once
// Setting a serial port's speed and checking what the port makes of it.
// Speeds that termios has no constant for (14400, 28800, 33600 ...) are set
// through the kernel's termios2 with BOTHER. A file of its own: the kernel's
// termios structures cannot share a file with <termios.h>.
//
// A driver may report the speed asked for while its UART runs at another:
// the UART divides its base clock by a whole number, and the 8250 driver
// writes back the rate it was given, not the one its divisor makes. So a
// speed counts as set only when the driver reports it and, where the driver
// tells its base clock, that clock's nearest divisor comes within 2% too.

namespace tarquell {

// Asks the driver for bitsPerSecond on both directions. False, with errno
// set, when it refuses; the rest of the device's modes stay as they were.
bool setCustomSpeed(int fd, long bitsPerSecond);

// The output speed that the driver reports, however it was set; -1 when it
// cannot be read.
long reportedSpeed(int fd);

// The clock that the port's UART divides (TIOCGSERIAL's baud_base); 0 where
// the driver reports none.
long uartBaseClock(int fd);

// The whole divisor, 1 to 65535, that brings baseClock nearest to wanted
// (above 0), as the driver picks it; and the speed that it makes.
long nearestDivisor(long baseClock, long wanted);
long divisorSpeed(long baseClock, long wanted);

// Within 2% the far end still reads every character.
bool speedWithinTolerance(long wanted, long actual);

}  // namespace tarquell
