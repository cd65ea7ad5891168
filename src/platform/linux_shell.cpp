#include "src/platform/linux_shell.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "src/door_error.hpp"
#include "src/platform/owned_descriptor.hpp"
#include "src/platform/errno_mapping.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace {

// While the program runs, Ctrl-C and Ctrl-\ at the terminal are for it, not
// for the door; the old dispositions come back when this ends.
class InterruptsIgnored {
public:
    InterruptsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &oldInterrupt_);
        ::sigaction(SIGQUIT, &ignore, &oldQuit_);
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
    ~InterruptsIgnored() { restore(); }
    void restore() const {
        ::sigaction(SIGINT, &oldInterrupt_, nullptr);
        ::sigaction(SIGQUIT, &oldQuit_, nullptr);
    }

private:
    struct sigaction oldInterrupt_ {};
    struct sigaction oldQuit_ {};
};

// A process that is not in the terminal's foreground process group is
// stopped (SIGTTOU) when it changes the terminal's foreground or modes,
// unless it blocks the signal; blocked, the change is made and no signal is
// sent. Only async-signal-safe calls, for use in a forked child too.
class TerminalStopsBlocked {
public:
    TerminalStopsBlocked() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &old_);
    }
    TerminalStopsBlocked(const TerminalStopsBlocked&) = delete;
    TerminalStopsBlocked& operator=(const TerminalStopsBlocked&) = delete;
    ~TerminalStopsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_{};
};

// The terminal's foreground process group, lent to the program while it
// runs and taken back afterwards. Only where the door's process group holds
// the foreground of the sysop's terminal; elsewhere (no terminal, not the
// door's controlling terminal) nothing is handed over.
class ForegroundLoan {
public:
    explicit ForegroundLoan(int terminal) {
        if (terminal >= 0 && ::tcgetpgrp(terminal) == ::getpgrp()) {
            terminal_ = terminal;
            doorGroup_ = ::getpgrp();
        }
    }
    ForegroundLoan(const ForegroundLoan&) = delete;
    ForegroundLoan& operator=(const ForegroundLoan&) = delete;

    // In the forked child, before exec (async-signal-safe calls only): its
    // own process group, in the foreground before it reads a key.
    void takeInChild() const {
        if (terminal_ < 0) return;
        ::setpgid(0, 0);
        giveForeground(::getpid());
    }
    // In the door, right after the fork, so that the order does not matter.
    void lendTo(pid_t child) const {
        if (terminal_ < 0) return;
        ::setpgid(child, child);
        giveForeground(child);
    }
    // The door, in the background by now, takes the foreground back; if
    // that fails the door goes on.
    void takeBack() const {
        if (terminal_ >= 0) giveForeground(doorGroup_);
    }

private:
    void giveForeground(pid_t group) const {
        const TerminalStopsBlocked blocked;
        ::tcsetpgrp(terminal_, group);
    }

    int terminal_ = -1;
    pid_t doorGroup_ = -1;
};

std::string shellProgram() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void execInChild(char* const argv[], const InterruptsIgnored& interrupts, const ForegroundLoan& foreground,
                              int errorPipe) {
    foreground.takeInChild();
    interrupts.restore();
    restoreSignalsForProgram();
    ::execvp(argv[0], argv);
    const int err = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(errorPipe, &err, sizeof err);
    ::_exit(127);
}

// A stop signal ends the program as a terminal's hang-up would: SIGHUP to
// its process group (its own when it has the foreground), and SIGKILL when
// it is still there after a grace time.
constexpr int hangUpGraceMs = 2000;

void hangUpProgram(pid_t child) {
    const pid_t target = ::getpgid(child) == child ? -child : child;
    ::kill(target, SIGHUP);
    ::kill(target, SIGCONT);
    for (int waited = 0; waited < hangUpGraceMs; waited += 10) {
        siginfo_t ended{};  // left for waitForChild to collect
        if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child)
            return;
        ::usleep(10'000);
    }
    ::kill(target, SIGKILL);
}

// Waits until the program has ended. A program stopped from the terminal
// (Ctrl-Z) is continued at once: nobody is there to continue it later, and
// the door would wait for ever. A stop signal ends the program, so that the
// door goes on to its ending.
void waitForChild(pid_t child) {
    bool hungUp = false;
    for (;;) {
        if (!hungUp && stopSignalArrived()) {
            hangUpProgram(child);
            hungUp = true;
        }
        int status = 0;
        const pid_t got = ::waitpid(child, &status, WUNTRACED);
        if (got < 0 && errno == EINTR) continue;
        if (got == child && WIFSTOPPED(status)) {
            ::kill(child, SIGCONT);
            continue;
        }
        return;
    }
}

// Whether exec failed: the child writes its errno to the pipe, and a
// successful exec closes it (O_CLOEXEC) without a byte. This tells a program
// that cannot start from one that itself ends with status 127.
bool execFailed(int readEnd) {
    int err = 0;
    ssize_t got;
    do {
        got = ::read(readEnd, &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    return got > 0;
}

}  // namespace

void LinuxCommandShell::run() {
    std::string program = shellProgram();
    char* const argv[] = {program.data(), nullptr};

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw DoorError{doorErrorForErrno(errno)};
    OwnedDescriptor errorRead(ends[0]);
    OwnedDescriptor errorWrite(ends[1]);

    const ForegroundLoan foreground(console_.keyboardDescriptor());
    console_.releaseTerminal();
    bool forkFailed = false;
    bool notStarted = false;
    {
        InterruptsIgnored interrupts;
        const pid_t child = ::fork();
        if (child == 0) execInChild(argv, interrupts, foreground, errorWrite.get());
        if (child < 0) {
            forkFailed = true;
        } else {
            foreground.lendTo(child);
            errorWrite.reset();
            notStarted = execFailed(errorRead.get());
            waitForChild(child);
            foreground.takeBack();
        }
    }
    {
        // Should taking the foreground back have failed, raw mode still comes back.
        const TerminalStopsBlocked blocked;
        console_.reclaimTerminal();
    }

    if (forkFailed) throw DoorError{errors::outOfMemory};
    if (notStarted) throw DoorError{errors::fileNotFound};
}

}  // namespace tarquell
