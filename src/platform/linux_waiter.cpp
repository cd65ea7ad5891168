#include "src/platform/linux_waiter.hpp"

#include <poll.h>

#include <cerrno>
#include <vector>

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
    std::vector<pollfd> watched;
    int watchedIndex[sourceCount];  // the slot in `watched` of each source; -1: not watched
    // POLLHUP and POLLERR are always reported, so a hung-up line ends the wait too.
    for (int source = 0; source < sourceCount; ++source) {
        watchedIndex[source] = descriptors[source] >= 0 ? static_cast<int>(watched.size()) : -1;
        if (descriptors[source] >= 0) watched.push_back(pollfd{descriptors[source], POLLIN, 0});
    }
    if (watchMore) watchMore(watched);
#ifdef TARQUELL_BUSY_WAIT
    timeoutMs = 0;  // bench/compare's baseline: every wait polls without pause, as DOS doors loop
#endif
    if (::poll(watched.data(), watched.size(), timeoutMs) < 0) {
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
