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
// The self-pipe. It lives as long as the process: a handler may write to it
// at any moment, and a closed (or reused) descriptor number there would be
// wrong, so it is deliberately never closed.
int pipeRead = -1;
int pipeWrite = -1;

// Runs the restore at most once, whichever handler gets there first.
void runEmergencyRestore() noexcept {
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

void onCrashSignal(int number) {
    // Default action first, so that a fault inside the restore cannot re-enter.
    ::signal(number, SIG_DFL);
    runEmergencyRestore();
    // Pending until this handler returns (the signal is blocked while it runs);
    // a faulting instruction simply faults again under the default action.
    ::raise(number);
}

[[noreturn]] void failWithErrno() { throw DoorError{doorErrorForErrno(errno)}; }

void handle(int signal, void (*handler)(int), const sigset_t& mask) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR and the door looks at the stop flag
    if (::sigaction(signal, &action, nullptr) != 0) failWithErrno();
}

}  // namespace

void installSignalHandlers() {
    if (pipeRead < 0) {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) failWithErrno();
        pipeRead = ends[0];
        pipeWrite = ends[1];
    }

    // Every handled signal is blocked while any handler runs, so a stop
    // handler's test-and-set of the flag cannot be interrupted by another.
    sigset_t mask;
    sigemptyset(&mask);
    for (const int s : stopSignals) sigaddset(&mask, s);
    for (const int s : crashSignals) sigaddset(&mask, s);

    for (const int s : stopSignals) handle(s, onStopSignal, mask);
    for (const int s : crashSignals) handle(s, onCrashSignal, mask);

    // A dead line must give EPIPE from write(), not end the door.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) failWithErrno();
}

void setEmergencyRestore(EmergencyRestore restore) { emergencyRestore.store(restore); }

bool stopSignalArrived() { return stopArrived != 0; }

int stopSignalDescriptor() { return pipeRead; }

}  // namespace tarquell
