#pragma once
// Waits in poll() on the sysop's keyboard, the caller's line and the
// stop-signal and resize pipes, so that no waiting loop of the door spins.
// Further descriptors (terminals with output pending, viewers) join the
// same poll() through watches.

#include <functional>
#include <span>
#include <vector>

#include <poll.h>

#include "src/platform/waiter.hpp"

namespace tarquell {

class LinuxWaiter : public Waiter {
public:
    // keyboardDescriptor: readable when keys arrive; -1 without a keyboard.
    explicit LinuxWaiter(int keyboardDescriptor) : keyboard_(keyboardDescriptor) {}

    // Returns on input or hang-up of either descriptor, a stop signal, a
    // resize, an interrupted poll, a watch that asks for it or the time-out.
    // A line that stays hung up makes every wait return at once, which is
    // right: the door ends on a hang-up. A keyboard that hangs up (the
    // sysop's terminal went away) is not watched again, and a resize is
    // drained (after onResize has run), so that neither leaves a wait
    // returning at once.
    void wait(int lineDescriptor, int timeoutMs) override;
    void waitForRoom(int outputDescriptor, int timeoutMs) override;
    bool stopRequested() override;
    void setStopStatus(int status) override;

    // The console may lose its terminal and go headless (-1).
    void setKeyboardDescriptor(int descriptor) { keyboard_ = descriptor; }
    // The keyboard went away outside a wait: it is not watched again, and
    // the next wait returns at once so that its caller looks at the console
    // before it sleeps without a keyboard.
    void keyboardGone() {
        keyboard_ = -1;
        wakeAtOnce_ = true;
    }
    int keyboardDescriptor() const { return keyboard_; }
    // Runs inside the wait that notices a resize of the sysop's terminal.
    std::function<void()> onResize;

    // Descriptors of one part of the program for every poll(): `add`
    // appends them before it, `ready` gets the same entries back with their
    // revents after it and returns true when the wait is to return (input
    // for the door); false lets the wait go on to its time-out (output that
    // moved on, say). A watch adds no descriptor whose event it cannot act
    // on, or the wait would spin.
    struct Watch {
        std::function<void(std::vector<pollfd>&)> add;
        std::function<bool(std::span<const pollfd>)> ready;
    };
    void addWatch(Watch watch) { watches_.push_back(std::move(watch)); }
    // A part of the program that needs the door to look again after a time:
    // `within` gives the milliseconds (-1: no time), asked before each
    // poll(); the wait returns then.
    void addWakeUp(std::function<int()> within) { wakeUps_.push_back(std::move(within)); }

private:
    // One poll(); true when the wait is over.
    bool pollOnce(int lineDescriptor, int timeoutMs);

    int keyboard_;
    short lineEvents_ = POLLIN;  // POLLOUT while waiting for room
    bool wakeAtOnce_ = false;
    bool heapTrimmed_ = false;
    std::vector<Watch> watches_;
    std::vector<std::function<int()>> wakeUps_;
    std::vector<pollfd> polled_;  // kept between waits: no allocation per wait
    std::vector<std::size_t> watchEnds_;  // where each watch's entries end in polled_
};

}  // namespace tarquell
