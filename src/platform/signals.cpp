#include "src/platform/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"

namespace tarquell {

namespace {

constexpr int stopSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Blocked: for these a blocked signal does what an ignored one would (see
// the header), and one sigprocmask sets all five.
constexpr int blockedSignals[] = {SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP};

volatile sig_atomic_t stopArrived = 0;
volatile sig_atomic_t secondStopStatus = 1;
// The mask the door was started with, for the programs it starts.
sigset_t entryMask;
bool signalsBlocked = false;
// The self-pipe. It lives as long as the process: a handler may write to it
// at any moment, and a closed (or reused) descriptor number there would be
// wrong, so it is deliberately never closed.
int pipeRead = -1;
int pipeWrite = -1;
// The resize pipe, kept open for the same reason.
int resizePipeRead = -1;
int resizePipeWrite = -1;

// The terminals to restore. A slot's data is written only while its state
// is free, and the handlers read only slots in use, so no lock is needed.
enum SlotState : int { freeSlot, modesOnly, modesAndBytes, claimed };
struct RestoreSlot {
    TerminalRestore restore;
    std::atomic<int> state{freeSlot};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers read it");
RestoreSlot restoreSlots[4];
std::atomic<bool> restoreDone{false};
std::atomic<const char*> emergencyUnlinks[2]{nullptr, nullptr};

void restoreOne(const TerminalRestore& restore, bool withBytes) noexcept {
    if (withBytes && restore.outputFd >= 0 && restore.bytes != nullptr) {
        pollfd writable{restore.outputFd, POLLOUT, 0};
        if (!restore.pollFirst || (::poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT))) {
            [[maybe_unused]] const ssize_t ignored = ::write(restore.outputFd, restore.bytes, restore.length);
        }
    }
    if (restore.modesFd >= 0) ::tcsetattr(restore.modesFd, TCSANOW, &restore.modes);
    if (restore.socketFd >= 0)
        ::setsockopt(restore.socketFd, restore.optionLevel, restore.optionName, &restore.optionValue,
                     sizeof restore.optionValue);
}

// Runs at most once, whichever handler gets there first.
void runEmergencyRestore() noexcept {
    for (std::atomic<const char*>& slot : emergencyUnlinks)
        if (const char* path = slot.exchange(nullptr)) ::unlink(path);
    if (restoreDone.exchange(true)) return;
    for (RestoreSlot& slot : restoreSlots) {
        const int state = slot.state.load();
        if (state == modesOnly || state == modesAndBytes) restoreOne(slot.restore, state == modesAndBytes);
    }
}

void onStopSignal(int) {
    const int savedErrno = errno;
    if (stopArrived) {
        runEmergencyRestore();
        ::_exit(secondStopStatus);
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

// Every handled signal is blocked while any handler runs, so a stop
// handler's test-and-set of the flag cannot be interrupted by another.
sigset_t handledSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    for (const int s : stopSignals) sigaddset(&mask, s);
    for (const int s : crashSignals) sigaddset(&mask, s);
    return mask;
}

void openPipe(int& readEnd, int& writeEnd) {
    if (readEnd >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) failWithErrno();
    readEnd = ends[0];
    writeEnd = ends[1];
}

}  // namespace

void installSignalHandlers(bool watchResizes) {
    openPipe(pipeRead, pipeWrite);
    const sigset_t mask = handledSignals();
    for (const int s : stopSignals) handle(s, onStopSignal, mask);
    for (const int s : crashSignals) handle(s, onCrashSignal, mask);
    if (!signalsBlocked) {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int s : blockedSignals) sigaddset(&blocked, s);
        if (::sigprocmask(SIG_BLOCK, &blocked, &entryMask) != 0) failWithErrno();
        signalsBlocked = true;
    }
    if (watchResizes) watchTerminalResizes();
}

void watchTerminalResizes() {
    openPipe(resizePipeRead, resizePipeWrite);
    // A resize interrupts nothing: reads, writes and the shell's wait go on.
    handle(SIGWINCH, onResizeSignal, handledSignals(), true);
}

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

void restoreSignalsForProgram() {
    for (const int s : blockedSignals) ::signal(s, SIG_DFL);
    if (signalsBlocked) ::sigprocmask(SIG_SETMASK, &entryMask, nullptr);
}

void setSecondStopStatus(int status) { secondStopStatus = status; }

void setEmergencyUnlink(const char* path, const char* secondPath) {
    emergencyUnlinks[0].store(path);
    emergencyUnlinks[1].store(secondPath);
}

EmergencyRestore::EmergencyRestore(const TerminalRestore& restore) {
    for (int i = 0; i < static_cast<int>(std::size(restoreSlots)); ++i) {
        int expected = freeSlot;
        if (!restoreSlots[i].state.compare_exchange_strong(expected, claimed)) continue;
        restoreSlots[i].restore = restore;
        restoreSlots[i].state.store(modesOnly);
        slot_ = i;
        return;
    }
}

EmergencyRestore::EmergencyRestore(EmergencyRestore&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

EmergencyRestore& EmergencyRestore::operator=(EmergencyRestore&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void EmergencyRestore::writeBytes(bool enabled) {
    if (slot_ >= 0) restoreSlots[slot_].state.store(enabled ? modesAndBytes : modesOnly);
}

void EmergencyRestore::release() {
    if (slot_ >= 0) restoreSlots[slot_].state.store(freeSlot);
    slot_ = -1;
}

}  // namespace tarquell
