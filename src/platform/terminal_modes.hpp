#pragma once
// A terminal's modes set at once (TCSANOW) with one system call where the
// C library's tcsetattr makes three.
//
// Debian's tcsetattr reads the modes before and after TCSETS, to fail with
// EINVAL a change that the driver took nothing of while it kept another
// character size, parity or receiver setting than the one asked. Where the
// modes as last read already have the size, parity and receiver setting
// asked, that cannot happen, and the one TCSETS is all tcsetattr does; for
// any other change tcsetattr itself makes it.

#include <termios.h>

namespace tarquell {

// `current`: fd's modes as just read. 0, or -1 with errno, as tcsetattr.
int setTerminalModes(int fd, const termios& current, const termios& wanted);

}  // namespace tarquell
