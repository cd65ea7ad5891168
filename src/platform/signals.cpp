#include "src/platform/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"

namespace tarquell {

namespace {

constexpr int stopSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

static_assert(std::atomic<EmergencyRestore>::is_always_lock_free, "the handlers read it");

volatile sig_atomic_t stopArrived = 0;
std::atomic<EmergencyRestore> emergencyRestore{nullptr};
std::atomic<const char*> emergencyUnlink{nullptr};
// The self-pipe. It lives as long as the process: a handler may write to it
// at any moment, and a closed (or reused) descriptor number there would be
// wrong, so it is deliberately never closed.
int pipeRead = -1;
int pipeWrite = -1;
// The resize pipe, kept open for the same reason.
int resizePipeRead = -1;
int resizePipeWrite = -1;

// Runs the restore at most once, whichever handler gets there first.
void runEmergencyRestore() noexcept {
    if (const char* path = emergencyUnlink.exchange(nullptr)) ::unlink(path);
    if (const EmergencyRestore restore = emergencyRestore.exchange(nullptr)) restore();
}

void onStopSignal(int) {
    const int savedErrno = errno;
    if (stopArrived) {
        runEmergencyRestore();
        ::_exit(1);
    }
    stopArrived = 1;
    const char wake = 1;
    // Non-blocking; a full pipe is readable already, so a failure loses nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(pipeWrite, &wake, 1);
    errno = savedErrno;
}

void onResizeSignal(int) {
    const int savedErrno = errno;
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(resizePipeWrite, &wake, 1);
    errno = savedErrno;
}

void onCrashSignal(int number) {
    // Default action first, so that a fault inside the restore cannot re-enter.
    ::signal(number, SIG_DFL);
    runEmergencyRestore();
    // Pending until this handler returns (the signal is blocked while it runs);
    // a faulting instruction simply faults again under the default action.
    ::raise(number);
}

[[noreturn]] void failWithErrno() { throw DoorError{doorErrorForErrno(errno)}; }

// Without `restart` a blocked call returns EINTR and the door looks at the stop flag.
void handle(int signal, void (*handler)(int), const sigset_t& mask, bool restart = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = restart ? SA_RESTART : 0;
    if (::sigaction(signal, &action, nullptr) != 0) failWithErrno();
}

void openPipe(int& readEnd, int& writeEnd) {
    if (readEnd >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) failWithErrno();
    readEnd = ends[0];
    writeEnd = ends[1];
}

}  // namespace

void installSignalHandlers() {
    openPipe(pipeRead, pipeWrite);
    openPipe(resizePipeRead, resizePipeWrite);

    // Every handled signal is blocked while any handler runs, so a stop
    // handler's test-and-set of the flag cannot be interrupted by another.
    sigset_t mask;
    sigemptyset(&mask);
    for (const int s : stopSignals) sigaddset(&mask, s);
    for (const int s : crashSignals) sigaddset(&mask, s);

    for (const int s : stopSignals) handle(s, onStopSignal, mask);
    for (const int s : crashSignals) handle(s, onCrashSignal, mask);
    // A resize interrupts nothing: reads, writes and the shell's wait go on.
    handle(SIGWINCH, onResizeSignal, mask, true);

    // A dead line must give EPIPE from write(), not end the door.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) failWithErrno();
}

void setEmergencyRestore(EmergencyRestore restore) { emergencyRestore.store(restore); }

void setEmergencyUnlink(const char* path) { emergencyUnlink.store(path); }

bool stopSignalArrived() { return stopArrived != 0; }

int stopSignalDescriptor() { return pipeRead; }

int resizeSignalDescriptor() { return resizePipeRead; }

bool takeResizeSignal() {
    if (resizePipeRead < 0) return false;
    bool arrived = false;
    char buffer[64];
    while (::read(resizePipeRead, buffer, sizeof buffer) > 0) arrived = true;
    return arrived;
}

}  // namespace tarquell
