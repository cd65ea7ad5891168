#include "src/platform/linux_waiter.hpp"

#include <poll.h>

#include <cerrno>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

void LinuxWaiter::wait(int lineDescriptor, int timeoutMs) {
    if (wakeAtOnce_) {
        wakeAtOnce_ = false;
        return;
    }
    enum Source { keyboard, line, stop, resize, sourceCount };
    const int descriptors[sourceCount] = {keyboard_, lineDescriptor, stopSignalDescriptor(),
                                          resizeSignalDescriptor()};
    pollfd watched[sourceCount];
    int watchedIndex[sourceCount];  // the slot in `watched` of each source; -1: not watched
    nfds_t count = 0;
    // POLLHUP and POLLERR are always reported, so a hung-up line ends the wait too.
    for (int source = 0; source < sourceCount; ++source) {
        watchedIndex[source] = descriptors[source] >= 0 ? static_cast<int>(count) : -1;
        if (descriptors[source] >= 0) watched[count++] = pollfd{descriptors[source], POLLIN, 0};
    }
#ifdef TARQUELL_BUSY_WAIT
    timeoutMs = 0;  // bench/compare's baseline: every wait polls without pause, as DOS doors loop
#endif
    if (::poll(watched, count, timeoutMs) < 0) {
        if (errno == EINTR) return;
        throw DoorError{doorErrorForErrno(errno)};
    }
    if (watchedIndex[keyboard] >= 0 && (watched[watchedIndex[keyboard]].revents & (POLLHUP | POLLERR | POLLNVAL)))
        keyboard_ = -1;
    if (watchedIndex[resize] >= 0 && (watched[watchedIndex[resize]].revents & POLLIN) && takeResizeSignal() &&
        onResize)
        onResize();
}

bool LinuxWaiter::stopRequested() { return stopSignalArrived(); }

}  // namespace tarquell
