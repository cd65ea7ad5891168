#include "src/platform/linux_waiter.hpp"

#include <poll.h>

#include <cerrno>
#include <initializer_list>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

void LinuxWaiter::wait(int lineDescriptor, int timeoutMs) {
    pollfd watched[3];
    nfds_t count = 0;
    // POLLHUP and POLLERR are always reported, so a hung-up line ends the wait too.
    for (const int fd : {keyboard_, lineDescriptor, stopSignalDescriptor()}) {
        if (fd >= 0) watched[count++] = pollfd{fd, POLLIN, 0};
    }
#ifdef TARQUELL_BUSY_WAIT
    timeoutMs = 0;  // bench/compare's baseline: every wait polls without pause, as DOS doors loop
#endif
    if (::poll(watched, count, timeoutMs) < 0 && errno != EINTR) {
        throw DoorError{doorErrorForErrno(errno)};
    }
}

bool LinuxWaiter::stopRequested() { return stopSignalArrived(); }

}  // namespace tarquell
