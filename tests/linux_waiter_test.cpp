#include "src/platform/linux_waiter.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <span>
#include <vector>
#include <thread>

#include "src/platform/signals.hpp"

namespace tarquell {
namespace {

// Each case runs in a forked child: a wait that never returns then ends in
// SIGKILL after 10 s instead of hanging the test run (not SIGALRM, which
// the door's handlers take as a stop request), and the stop-signal case
// keeps its handlers out of the test process. The child's exit status is 0
// when its checks held.
::testing::AssertionResult passesInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    for (int looks = 0; ::waitpid(child, &status, WNOHANG) == 0; ++looks) {
        if (looks == 1000) ::kill(child, SIGKILL);
        ::usleep(10'000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ::testing::AssertionFailure() << "wait never returned";
    return ::testing::AssertionFailure() << "status " << status;
}

class Pipe {
public:
    Pipe() {
        if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Pipe() {
        closeReadEnd();
        closeWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    bool put() const { return ::write(ends_[1], "x", 1) == 1; }
    void closeReadEnd() { closeEnd(0); }
    void closeWriteEnd() { closeEnd(1); }

private:
    void closeEnd(int i) {
        // Setting -1 after the close makes a second call do nothing, so the destructor can follow
        // an explicit closeWriteEnd() without closing a number that has been reused meanwhile.
        if (ends_[i] >= 0) ::close(ends_[i]);
        ends_[i] = -1;
    }
    int ends_[2];
};

enum class Activity { keyByte, lineByte, lineHangUp };

class LinuxWaiterWakes : public ::testing::TestWithParam<Activity> {};

TEST_P(LinuxWaiterWakes, WithoutTimeLimitOnActivity) {
    const Activity activity = GetParam();
    EXPECT_TRUE(passesInChild([activity] {
        Pipe keyboard;
        Pipe line;
        LinuxWaiter waiter(keyboard.readEnd());
        switch (activity) {
        case Activity::keyByte:
            // A failed EXPECT would be recorded in the child and lost at _exit, so trouble in the
            // set-up is told through the exit status.
            if (!keyboard.put()) return 2;
            break;
        case Activity::lineByte:
            if (!line.put()) return 2;
            break;
        case Activity::lineHangUp:
            // This was the pipe's only write end, so the read end now reports a hang-up with no
            // byte to read.
            line.closeWriteEnd();
            break;
        }
        waiter.wait(line.readEnd(), -1);
        return waiter.stopRequested() ? 3 : 0;
    }));
}

INSTANTIATE_TEST_SUITE_P(LinuxWaiter, LinuxWaiterWakes,
                         ::testing::Values(Activity::keyByte, Activity::lineByte, Activity::lineHangUp));

TEST(LinuxWaiter, WakesWhenAByteArrivesDuringTheWait) {
    EXPECT_TRUE(passesInChild([] {
        Pipe line;
        LinuxWaiter waiter(-1);
        std::thread caller([&] {
            ::usleep(20'000);
            line.put();
        });
        waiter.wait(line.readEnd(), -1);
        // Joined before the lambda ends: the thread uses line by reference, and destroying a
        // joinable std::thread terminates the process.
        caller.join();
        return 0;
    }));
}

TEST(LinuxWaiter, WatchesTheKeyboardItIsGivenLater) {
    EXPECT_TRUE(passesInChild([] {
        Pipe first;
        Pipe second;
        LinuxWaiter waiter(first.readEnd());
        waiter.setKeyboardDescriptor(second.readEnd());
        if (!second.put()) return 2;
        // Nothing is ever written to the first pipe, so a waiter still watching it would sit here
        // until the alarm.
        waiter.wait(-1, -1);
        return 0;
    }));
}

TEST(LinuxWaiter, ReturnsAfterTheTimeOutWhenNothingHappens) {
    EXPECT_TRUE(passesInChild([] {
        Pipe keyboard;
        Pipe line;
        LinuxWaiter waiter(keyboard.readEnd());
        waiter.wait(line.readEnd(), 30);
        waiter.setKeyboardDescriptor(-1);
        waiter.wait(-1, 30);  // nothing to watch at all
        return 0;
    }));
}

TEST(LinuxWaiter, StopSignalEndsTheWaitAndIsReported) {
    EXPECT_TRUE(passesInChild([] {
        installSignalHandlers();
        Pipe line;
        LinuxWaiter waiter(-1);
        // Without this check, a stopRequested() that is true from the start would pass the test.
        if (waiter.stopRequested()) return 2;
        ::raise(SIGTERM);
        waiter.wait(line.readEnd(), -1);  // the signal came before the wait: the pipe still wakes it
        return waiter.stopRequested() ? 0 : 3;
    }));
}

TEST(LinuxWaiter, HungUpKeyboardEndsOneWaitAndIsNotWatchedAgain) {
    EXPECT_TRUE(passesInChild([] {
        Pipe keyboard;
        Pipe line;
        LinuxWaiter waiter(keyboard.readEnd());
        keyboard.closeWriteEnd();  // POLLHUP from now on
        waiter.wait(line.readEnd(), -1);
        // A hung-up pipe end stays ready for good. The descriptor has to be given up, or later
        // waits would return at once.
        if (waiter.keyboardDescriptor() != -1) return 2;
        if (!line.put()) return 3;
        waiter.wait(line.readEnd(), -1);  // the line still wakes it
        return 0;
    }));
}

TEST(LinuxWaiter, KeyboardGoneWakesTheNextWaitOnceAndNoMore) {
    EXPECT_TRUE(passesInChild([] {
        Pipe keyboard;
        LinuxWaiter waiter(keyboard.readEnd());
        waiter.keyboardGone();
        waiter.wait(-1, -1);  // at once, though nothing could end it
        return waiter.keyboardDescriptor() == -1 ? 0 : 2;
    }));
}

TEST(LinuxWaiter, ResizeRunsTheRedrawAndIsDrained) {
    EXPECT_TRUE(passesInChild([] {
        installSignalHandlers();
        Pipe keyboard;
        LinuxWaiter waiter(keyboard.readEnd());
        int redraws = 0;
        waiter.onResize = [&] { ++redraws; };
        ::raise(SIGWINCH);
        waiter.wait(-1, -1);
        if (redraws != 1) return 2;
        if (takeResizeSignal()) return 3;  // nothing left to wake the next wait
        // With the signal drained, this wait runs out its 20 ms and the count stays at 1.
        waiter.wait(-1, 20);
        if (redraws != 1) return 4;
        if (waiter.stopRequested()) return 5;
        return 0;
    }));
}

TEST(LinuxWaiter, WatchesJoinThePollAndEndTheWaitOnlyWhenTheyAskTo) {
    EXPECT_TRUE(passesInChild([] {
        Pipe input;
        Pipe output;  // its write end is writable at once
        LinuxWaiter waiter(-1);
        int outputPasses = 0;
        bool inputSeen = false;
        waiter.addWatch({[&](std::vector<pollfd>& polled) {
                             if (outputPasses < 3) polled.push_back(pollfd{output.writeEnd(), POLLOUT, 0});
                         },
                         [&](std::span<const pollfd> polled) {
                             if (polled.size() != 1) return true;
                             ++outputPasses;
                             return false;  // output moved on: keep waiting
                         }});
        waiter.addWatch({[&](std::vector<pollfd>& polled) { polled.push_back(pollfd{input.readEnd(), POLLIN, 0}); },
                         [&](std::span<const pollfd> polled) {
                             inputSeen = polled.size() == 1 && polled[0].fd == input.readEnd();
                             return true;
                         }});
        waiter.wait(-1, 50);  // three output passes, then the time-out
        if (outputPasses != 3 || inputSeen) return 2;
        input.put();
        waiter.wait(-1, -1);
        return inputSeen ? 0 : 3;
    }));
}

// A wait without a time limit ends when a wake-up asks for a look (the
// console socket's deadlines), and the shortest one counts.
TEST(LinuxWaiter, AWakeUpEndsAWaitWithoutATimeLimit) {
    EXPECT_TRUE(passesInChild([] {
        LinuxWaiter waiter(-1);
        int asked = 0;
        waiter.addWakeUp([&] { return ++asked, -1; });
        waiter.addWakeUp([&] { return asked < 3 ? 0 : -1; });
        waiter.wait(-1, -1);
        if (asked != 1) return 2;
        waiter.wait(-1, -1);
        return asked == 2 ? 0 : 3;
    }));
}

}  // namespace
}  // namespace tarquell
