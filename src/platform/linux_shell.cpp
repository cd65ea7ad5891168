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

std::string shellProgram() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void execInChild(char* const argv[], const InterruptsIgnored& interrupts, int errorPipe) {
    interrupts.restore();
    // The door ignores SIGPIPE, and an ignored signal survives exec.
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(argv[0], argv);
    const int err = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(errorPipe, &err, sizeof err);
    ::_exit(127);
}

void waitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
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

    console_.releaseTerminal();
    bool forkFailed = false;
    bool notStarted = false;
    {
        InterruptsIgnored interrupts;
        const pid_t child = ::fork();
        if (child == 0) execInChild(argv, interrupts, errorWrite.get());
        if (child < 0) {
            forkFailed = true;
        } else {
            errorWrite.reset();
            notStarted = execFailed(errorRead.get());
            waitForChild(child);
        }
    }
    console_.reclaimTerminal();

    if (forkFailed) throw DoorError{errors::outOfMemory};
    if (notStarted) throw DoorError{errors::fileNotFound};
}

}  // namespace tarquell
