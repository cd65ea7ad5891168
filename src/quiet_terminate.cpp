// The end of the door when an exception escapes (a fault in the door: runDoor
// catches every exception the door throws). The C++ runtime's default handler
// names the exception through its demangler, some 40 KiB of code that every
// node would map; this one says only what happened and aborts, so that the
// core dump shows where. It takes the place of that handler at link time and
// is linked into the executable alone.

#include <unistd.h>

#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() {
    static const char report[] = "tarquell: an exception escaped the door; aborting\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, report, sizeof report - 1);
    std::abort();
}

}  // namespace __gnu_cxx
