#pragma once
// Waits in poll() on the sysop's keyboard, the caller's line and the
// stop-signal and resize pipes, so that no waiting loop of the door spins.

#include <poll.h>

#include <functional>
#include <vector>

#include "src/platform/waiter.hpp"

namespace tarquell {

class LinuxWaiter : public Waiter {
public:
    // keyboardDescriptor: readable when keys arrive; -1 without a keyboard.
    explicit LinuxWaiter(int keyboardDescriptor) : keyboard_(keyboardDescriptor) {}

    // Returns on input or hang-up of either descriptor, a stop signal, a
    // resize, an interrupted poll or the time-out. A line that stays hung up
    // makes every wait return at once, which is right: the door ends on a
    // hang-up. A keyboard that hangs up (the sysop's terminal went away) is
    // not watched again, and a resize is drained (after onResize has run),
    // so that neither leaves a wait returning at once.
    void wait(int lineDescriptor, int timeoutMs) override;
    bool stopRequested() override;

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
    // Adds further descriptors to each wait (the console socket's); what
    // they report is read by their owner after the wait.
    std::function<void(std::vector<pollfd>&)> watchMore;

private:
    int keyboard_;
    bool wakeAtOnce_ = false;
};

}  // namespace tarquell
