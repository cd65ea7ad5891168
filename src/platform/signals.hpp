#pragma once
// Signals that stop the door.
//
// SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM: the first
// one marks a stop request and wakes any wait (the door then ends at its
// next step boundary); a second one restores every terminal registered
// below at once and ends the process with the status that
// setSecondStopStatus last gave (1 until then).
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore the terminals and
// then take their default action.
// SIGTTOU, SIGTTIN and SIGTSTP are blocked, so that a door left in a
// background process group never stops and holds its node; SIGXFSZ and
// SIGPIPE are blocked, so that a file past its size limit or a dead line is
// a write error. Blocked, each does what an ignored one would: a background
// terminal change or write goes ahead, a background read fails with EIO,
// a write gives EPIPE or EFBIG, and a stop never happens.
// SIGWINCH, the sysop's terminal changing its size, only makes a pipe of
// its own readable, so that a wait wakes and the console can redraw.

#include <termios.h>

#include <cstddef>

namespace tarquell {

// watchResizes: SIGWINCH and its pipe too; without, watchTerminalResizes()
// adds them once there is a terminal to watch.
void installSignalHandlers(bool watchResizes = true);
void watchTerminalResizes();
bool stopSignalArrived();
// Readable once a stop signal has arrived (for poll); -1 before installation.
int stopSignalDescriptor();
// Readable once the terminal was resized, until takeResizeSignal(); -1
// before installation.
int resizeSignalDescriptor();
// True when a resize came since the last call; drains the pipe either way.
bool takeResizeSignal();
// In a forked child before exec: the signals the door blocks back to their
// default actions and the signal mask back to the one the door was started
// with (both survive exec). Async-signal-safe.
void restoreSignalsForProgram();
// The exit status of a second stop signal: what the door's ending gives.
void setSecondStopStatus(int status);
// Files that the second stop signal and a fatal signal remove before the
// process goes (the console socket under its temporary name and its own);
// null: none. The texts must stay in place while they are set.
void setEmergencyUnlink(const char* path, const char* secondPath = nullptr);

// A terminal whose modes the door changed, put back by the emergency
// restore (a second stop signal, a crash) with TCSANOW. When `bytes` are
// set and enabled, they are written first to outputFd, a non-blocking
// descriptor (with pollFirst, a blocking one: only when poll() reports
// room), and given up at once when the terminal takes nothing. The bytes
// must outlive the registration. A socket option that the door changed on
// a socket handed down is put back the same way (setsockopt) where
// socketFd is set.
struct TerminalRestore {
    int modesFd = -1;
    termios modes{};
    int outputFd = -1;
    const char* bytes = nullptr;
    std::size_t length = 0;
    bool pollFirst = false;
    int socketFd = -1;
    int optionLevel = 0;
    int optionName = 0;
    int optionValue = 0;
};

// Registers a terminal (or socket option) for the emergency restore while
// it lives. Slots are few and fixed (the sysop's terminal, the caller's
// line, or the two options of its socket); with none free the terminal is
// simply not restored in an emergency.
class EmergencyRestore {
public:
    EmergencyRestore() = default;
    explicit EmergencyRestore(const TerminalRestore& restore);
    ~EmergencyRestore() { release(); }
    EmergencyRestore(EmergencyRestore&& other) noexcept;
    EmergencyRestore& operator=(EmergencyRestore&& other) noexcept;
    EmergencyRestore(const EmergencyRestore&) = delete;
    EmergencyRestore& operator=(const EmergencyRestore&) = delete;

    // Whether the restore also writes its bytes (once the terminal shows
    // something that they end).
    void writeBytes(bool enabled);
    // The terminal is restored already, or its descriptor is about to close.
    void release();
    bool registered() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

}  // namespace tarquell
