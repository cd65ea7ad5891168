#pragma once
// Waits in poll() on the sysop's keyboard, the caller's line and the
// stop-signal pipe, so that no waiting loop of the door spins.

#include "src/platform/waiter.hpp"

namespace tarquell {

class LinuxWaiter : public Waiter {
public:
    // keyboardDescriptor: readable when keys arrive; -1 without a keyboard.
    explicit LinuxWaiter(int keyboardDescriptor) : keyboard_(keyboardDescriptor) {}

    // Returns on input or hang-up of either descriptor, a stop signal, an
    // interrupted poll or the time-out. A line that stays hung up makes every
    // wait return at once, which is right: the door ends on a hang-up.
    void wait(int lineDescriptor, int timeoutMs) override;
    bool stopRequested() override;

    // The console may lose its terminal and go headless (-1).
    void setKeyboardDescriptor(int descriptor) { keyboard_ = descriptor; }

private:
    int keyboard_;
};

}  // namespace tarquell
