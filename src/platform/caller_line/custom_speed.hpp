#pragma once
// Serial speeds that termios has no constant for (14400, 28800, 33600 ...),
// set through the kernel's termios2 with BOTHER. A file of its own: the
// kernel's termios structures cannot share a file with <termios.h>.

namespace tarquell {

// Asks the driver for bitsPerSecond on both directions and reads back what
// it took. The speed it reports, or -1 with errno set when it refuses; the
// rest of the device's modes stay as they were.
long setCustomSpeed(int fd, long bitsPerSecond);

// A UART divides its clock, so a driver may only come close: within 2% the
// far end still reads every character.
bool speedWithinTolerance(long wanted, long actual);

}  // namespace tarquell
