#include "src/platform/shell_key.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace tarquell {

namespace {

// The virtual consoles /dev/tty0 ... /dev/tty63 share the major number of
// the serial ports /dev/ttyS0 ... (minor 64 on), which are no console.
constexpr unsigned virtualConsoleMajor = 4;
constexpr unsigned virtualConsoleMinors = 64;

bool isVirtualConsole(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    return major(status.st_rdev) == virtualConsoleMajor && minor(status.st_rdev) < virtualConsoleMinors;
}

}  // namespace

// A virtual console is a terminal: without the setting one look is enough.
bool shellKeyAllowed(int terminalFd, const char* shellKeySetting) {
    if (terminalFd < 0) return false;
    if (shellKeySetting != nullptr && std::strcmp(shellKeySetting, "1") == 0) return isatty(terminalFd);
    return isVirtualConsole(terminalFd);
}

}  // namespace tarquell
