#pragma once
// Blocking waits, so that no waiting loop of the door spins.

namespace tarquell {

class Waiter {
public:
    virtual ~Waiter() = default;
    // Returns when a key may be waiting, the line descriptor (-1: none) is
    // readable or hung up, a stop signal arrives, or timeoutMs has passed
    // (-1: no time limit). It may return early; callers look again.
    virtual void wait(int lineDescriptor, int timeoutMs) = 0;
    // The same, but on the line's output: returns when outputDescriptor has
    // room again (or hangs up), on a key, a stop signal or the time-out.
    virtual void waitForRoom(int outputDescriptor, int timeoutMs) = 0;
    // True once SIGHUP, SIGTERM or SIGINT has arrived.
    virtual bool stopRequested() = 0;
    // The exit status for a stop signal that ends the process at once (a
    // second one): what the door's ending would give now.
    virtual void setStopStatus(int) {}
};

}  // namespace tarquell
