#include "src/platform/signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

namespace tarquell {
namespace {

// The handlers are process-wide, so every case runs in a forked child and
// the test process itself never installs them. The child's result is its
// exit status (0: all checks held, another number: the check that failed),
// or the signal that ended it.
// A child that would hang gets SIGKILL after 10 s (an alarm would be a stop
// request to the handlers under test).
int waitStatusOfChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::_exit(body());
    }
    int status = 0;
    for (int looks = 0; ::waitpid(child, &status, WNOHANG) == 0; ++looks) {
        if (looks == 1000) ::kill(child, SIGKILL);
        ::usleep(10'000);
    }
    return status;
}

::testing::AssertionResult exitedWith(int status, int code) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == code) return ::testing::AssertionSuccess();
    if (WIFEXITED(status)) return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status);
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
}

bool readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

// An emergency restore whose bytes ("R") report to the test through a pipe.
EmergencyRestore reportingRestore(int reportFd) {
    TerminalRestore restore;
    restore.outputFd = reportFd;
    restore.bytes = "R";
    restore.length = 1;
    EmergencyRestore registered(restore);
    registered.writeBytes(true);
    return registered;
}

// Whether the process sleeps in a system call (state S in /proc/<pid>/stat).
bool sleeping(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');  // the name may hold spaces
    return end != std::string::npos && line.compare(end, 3, ") S") == 0;
}

class SignalsStop : public ::testing::TestWithParam<int> {};

TEST_P(SignalsStop, FirstStopSignalMarksTheStopAndWakesPoll) {
    const int signal = GetParam();
    EXPECT_TRUE(exitedWith(waitStatusOfChild([signal] {
        installSignalHandlers();
        const int fd = stopSignalDescriptor();
        if (fd < 0) return 2;
        if (stopSignalArrived() || readable(fd)) return 3;
        ::raise(signal);
        if (!stopSignalArrived()) return 4;
        if (!readable(fd)) return 5;
        return 0;
    }), 0));
}

TEST_P(SignalsStop, SecondStopSignalRestoresEveryTerminalAndExitsWithTheEndingsStatus) {
    const int signal = GetParam();
    for (const int endingStatus : {-1, 0, 20}) {  // -1: none set, the door's 1
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const int status = waitStatusOfChild([&] {
            installSignalHandlers();
            const EmergencyRestore sysopTerminal = reportingRestore(report[1]);
            const EmergencyRestore callerTerminal = reportingRestore(report[1]);
            EmergencyRestore released = reportingRestore(report[1]);
            released.release();
            if (endingStatus >= 0) setSecondStopStatus(endingStatus);
            ::raise(SIGTERM);
            ::raise(signal);
            return 2;  // still running after the second signal
        });
        ::close(report[1]);
        EXPECT_TRUE(exitedWith(status, endingStatus < 0 ? 1 : endingStatus)) << "status set " << endingStatus;
        char bytes[4] = {};
        EXPECT_EQ(::read(report[0], bytes, sizeof bytes), 2) << "two terminals to restore";
        ::close(report[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsStop,
                         ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM));

class SignalsCrash : public ::testing::TestWithParam<int> {};

TEST_P(SignalsCrash, RestoresThenTakesTheDefaultAction) {
    const int signal = GetParam();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const int status = waitStatusOfChild([&] {
        installSignalHandlers();
        const EmergencyRestore restore = reportingRestore(report[1]);
        ::raise(signal);
        return 2;  // survived the crash signal
    });
    ::close(report[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    char byte = 0;
    EXPECT_EQ(::read(report[0], &byte, 1), 1) << "the emergency restore did not run";
    ::close(report[0]);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsCrash, ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT));

TEST(Signals, WriteToADeadPipeFailsWithEpipeInsteadOfKilling) {
    EXPECT_TRUE(exitedWith(waitStatusOfChild([] {
        installSignalHandlers();
        int ends[2];
        if (::pipe(ends) != 0) return 2;
        ::close(ends[0]);
        const char byte = 'x';
        if (::write(ends[1], &byte, 1) != -1 || errno != EPIPE) return 3;
        return 0;
    }), 0));
}

TEST(Signals, AFileOverItsSizeLimitIsAWriteErrorNotAnEnd) {
    EXPECT_TRUE(exitedWith(waitStatusOfChild([] {
        installSignalHandlers();
        char path[] = "/tmp/tarquell-fsize-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) return 2;
        ::unlink(path);
        const rlimit small{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 3;
        const char bytes[32] = {};
        if (::write(fd, bytes, 16) != 16) return 4;
        if (::write(fd, bytes, 16) != -1 || errno != EFBIG) return 5;
        return 0;
    }), 0));
}

TEST(Signals, JobControlSignalsNeitherStopNorEndTheDoor) {
    EXPECT_TRUE(exitedWith(waitStatusOfChild([] {
        installSignalHandlers();
        for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) ::raise(signal);
        return stopSignalArrived() ? 2 : 0;
    }), 0));
}

TEST(Signals, StopSignalInterruptsABlockedRead) {
    EXPECT_TRUE(exitedWith(waitStatusOfChild([] {
        installSignalHandlers();
        int ends[2];
        if (::pipe(ends) != 0) return 2;
        const pid_t self = ::getpid();
        if (::fork() == 0) {  // sends SIGTERM once the read sleeps
            while (!sleeping(self)) ::usleep(1000);
            ::kill(self, SIGTERM);
            ::_exit(0);
        }
        char byte;
        // With SA_RESTART this read would be resumed and never return.
        if (::read(ends[0], &byte, 1) != -1 || errno != EINTR) return 3;
        if (!stopSignalArrived()) return 4;
        return 0;
    }), 0));
}

TEST(Signals, ResizeIsNotedOnItsOwnPipeAndInterruptsNoRead) {
    EXPECT_TRUE(exitedWith(waitStatusOfChild([] {
        installSignalHandlers();
        const int fd = resizeSignalDescriptor();
        if (fd < 0 || fd == stopSignalDescriptor()) return 2;
        if (takeResizeSignal() || readable(fd)) return 3;
        ::raise(SIGWINCH);
        ::raise(SIGWINCH);
        if (!readable(fd) || stopSignalArrived() || readable(stopSignalDescriptor())) return 4;
        if (!takeResizeSignal()) return 5;
        if (readable(fd) || takeResizeSignal()) return 6;  // both drained at once

        int ends[2];
        if (::pipe(ends) != 0) return 7;
        const pid_t self = ::getpid();
        if (::fork() == 0) {  // resizes while the read sleeps, then gives it its byte
            while (!sleeping(self)) ::usleep(1000);
            ::kill(self, SIGWINCH);
            ::usleep(20'000);
            [[maybe_unused]] const ssize_t ignored = ::write(ends[1], "k", 1);
            ::_exit(0);
        }
        char byte = 0;
        if (::read(ends[0], &byte, 1) != 1 || byte != 'k') return 8;
        return takeResizeSignal() ? 0 : 9;
    }), 0));
}

}  // namespace
}  // namespace tarquell
