/*
 * Plays a keyboard from a schedule: press() files each key under its due time, pollKeys() moves
 * the due ones to the waiting queue, and readKey() hands them out one at a time. Time comes from
 * the shared fake clock.
 */
#include "tests/fakes/fake_console.hpp"

#include <algorithm>

namespace tarquell::testing {

void FakeConsole::type(const std::string& text, double afterSeconds) {
    for (char c : text) press(KeyEvent{std::string(1, c), 0, 0}, afterSeconds);
}

void FakeConsole::press(const KeyEvent& key, double afterSeconds) {
    const long long due = clock_.milliseconds() + static_cast<long long>(afterSeconds * 1000);
    // Keep the schedule in time order; keys due at the same moment keep their order.
    auto at = std::upper_bound(keys_.begin(), keys_.end(), due,
                               [](long long d, const ScheduledKey& k) { return d < k.dueMs; });
    keys_.insert(at, ScheduledKey{due, key});
}

void FakeConsole::loseTerminal(double afterSeconds) {
    lostAtMs_ = clock_.milliseconds() + static_cast<long long>(afterSeconds * 1000);
}

long long FakeConsole::nextChangeDue() const {
    // A loss that has already happened is no longer a coming change; with no keys scheduled
    // either, the answer is -1.
    const bool lossDue = lostAtMs_ > clock_.milliseconds();
    if (keys_.empty()) return lossDue ? lostAtMs_ : -1;
    return lossDue ? std::min(lostAtMs_, keys_.front().dueMs) : keys_.front().dueMs;
}

void FakeConsole::pollKeys() {
    ++keyboardLooks;
    if (terminalLost()) {
        // Keys due before the loss are still delivered; those due at that moment or later are
        // dropped.
        keys_.erase(std::remove_if(keys_.begin(), keys_.end(),
                                   [&](const ScheduledKey& k) { return k.dueMs >= lostAtMs_; }),
                    keys_.end());
    }
    while (!keys_.empty() && keys_.front().dueMs <= clock_.milliseconds()) {
        // Copied and removed before the hook runs, so a hook may schedule further keys. If it
        // returns true, the key is not queued.
        const KeyEvent key = keys_.front().key;
        keys_.pop_front();
        if (keyHook && keyHook(key)) continue;
        waitingKeys_.push_back(key.characters);
    }
}

std::string FakeConsole::readKey() {
    pollKeys();
    if (waitingKeys_.empty()) return "";
    std::string key = std::move(waitingKeys_.front());
    waitingKeys_.pop_front();
    return key;
}

}  // namespace tarquell::testing
