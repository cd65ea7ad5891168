#include "src/platform/linux_waiter.hpp"

#include <cerrno>
#include <chrono>

#include <malloc.h>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace {

enum Source { keyboard, line, stop, resize, sourceCount };

// A wait at least this long may be a node waiting for its caller for minutes.
constexpr int longWaitMs = 1000;

}  // namespace

void LinuxWaiter::wait(int lineDescriptor, int timeoutMs) {
    if (wakeAtOnce_) {
        wakeAtOnce_ = false;
        return;
    }
#ifdef TARQUELL_BUSY_WAIT
    timeoutMs = 0;  // bench/compare's baseline: every wait polls without pause, as DOS doors loop
#endif
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (!pollOnce(lineDescriptor, timeoutMs)) {
        if (timeoutMs < 0) continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        timeoutMs = static_cast<int>(left);
    }
}

void LinuxWaiter::waitForRoom(int outputDescriptor, int timeoutMs) {
    struct OutputEvents {
        short& events;
        explicit OutputEvents(short& e) : events(e) { events = POLLOUT; }
        ~OutputEvents() { events = POLLIN; }
    } watchingOutput(lineEvents_);
    wait(outputDescriptor, timeoutMs);
}

bool LinuxWaiter::pollOnce(int lineDescriptor, int timeoutMs) {
    const int descriptors[sourceCount] = {keyboard_, lineDescriptor, stopSignalDescriptor(), resizeSignalDescriptor()};
    int watchedIndex[sourceCount];  // the slot in polled_ of each source; -1: not watched
    polled_.clear();
    // POLLHUP and POLLERR are always reported, so a hung-up line ends the wait too.
    for (int source = 0; source < sourceCount; ++source) {
        watchedIndex[source] = descriptors[source] >= 0 ? static_cast<int>(polled_.size()) : -1;
        const short events = source == line ? lineEvents_ : short{POLLIN};
        if (descriptors[source] >= 0) polled_.push_back(pollfd{descriptors[source], events, 0});
    }
    const std::size_t ownCount = polled_.size();
    const std::size_t watchCount = watches_.size();
    watchEnds_.resize(watchCount);
    for (std::size_t i = 0; i < watchCount; ++i) {
        if (watches_[i].add) watches_[i].add(polled_);
        watchEnds_[i] = polled_.size();
    }
    for (const auto& wakeUp : wakeUps_) {
        const int within = wakeUp();
        if (within >= 0 && (timeoutMs < 0 || within < timeoutMs)) timeoutMs = within;
    }
    // Before the first wait that may be long, the heap's pages that the
    // start-up wrote and has freed since go back to the system: a node that
    // waits keeps only what it holds.
    if (!heapTrimmed_ && (timeoutMs < 0 || timeoutMs >= longWaitMs)) {
        heapTrimmed_ = true;
        malloc_trim(0);
    }
    const int ready = ::poll(polled_.data(), polled_.size(), timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) return true;
        throw DoorError{doorErrorForErrno(errno)};
    }
    if (ready == 0) return true;  // the time-out
    bool over = false;
    for (std::size_t i = 0, begin = ownCount; i < watchCount; begin = watchEnds_[i++]) {
        const std::span<const pollfd> entries(polled_.data() + begin, watchEnds_[i] - begin);
        bool any = false;
        for (const pollfd& entry : entries) any = any || entry.revents != 0;
        if (any && watches_[i].ready && watches_[i].ready(entries)) over = true;
    }
    for (std::size_t i = 0; i < ownCount; ++i) over = over || polled_[i].revents != 0;
    if (watchedIndex[keyboard] >= 0 && (polled_[watchedIndex[keyboard]].revents & (POLLHUP | POLLERR | POLLNVAL)))
        keyboard_ = -1;
    if (watchedIndex[resize] >= 0 && (polled_[watchedIndex[resize]].revents & POLLIN) && takeResizeSignal() &&
        onResize)
        onResize();
    return over;
}

bool LinuxWaiter::stopRequested() { return stopSignalArrived(); }

void LinuxWaiter::setStopStatus(int status) { setSecondStopStatus(status); }

}  // namespace tarquell
