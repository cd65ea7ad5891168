#include "src/platform/terminal_modes.hpp"

#include <sys/ioctl.h>

#include <cstddef>

namespace tarquell {

namespace {

// Where the kernel's termios is the generic one: the C library's starts
// with the same fields at the same places, and TCSETS takes it as it is.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv)
constexpr bool kernelTakesLibraryModes = true;
static_assert(offsetof(termios, c_line) == 16 && offsetof(termios, c_cc) == 17 && NCCS >= 19,
              "the C library's termios begins as the kernel's");
#else
constexpr bool kernelTakesLibraryModes = false;
#endif

// The C library's own mark of an input speed of 0 (cfsetispeed), which
// tcsetattr keeps from the kernel.
constexpr tcflag_t libraryInputSpeedZero = 020000000000;

constexpr tcflag_t frameFlags = CSIZE | PARENB | CREAD;

}  // namespace

int setTerminalModes(int fd, const termios& current, const termios& wanted) {
    if (!kernelTakesLibraryModes || ((current.c_cflag ^ wanted.c_cflag) & frameFlags) != 0)
        return ::tcsetattr(fd, TCSANOW, &wanted);
    termios modes = wanted;
    modes.c_iflag &= ~libraryInputSpeedZero;
    return ::ioctl(fd, TCSETS, &modes);
}

}  // namespace tarquell
