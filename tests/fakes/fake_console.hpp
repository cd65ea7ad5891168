#pragma once
// A console without a terminal: the screen in memory and keys that a test
// schedules on the fake clock.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/console/console.hpp"
#include "tests/fakes/fake_clock.hpp"

namespace tarquell::testing {

class FakeConsole : public Console {
public:
    explicit FakeConsole(FakeClock& clock) : clock_(clock) {
        reportSink = [this](std::string_view line) { reports.emplace_back(line); };
        noteSink = [this](std::string_view line) { notes.emplace_back(line); };
    }

    // Each character of `text` as a key press, due `afterSeconds` from now.
    void type(const std::string& text, double afterSeconds = 0);
    void press(const KeyEvent& key, double afterSeconds = 0);
    // The sysop's terminal goes away `afterSeconds` from now: no key arrives
    // after that and terminalLost() turns true.
    void loseTerminal(double afterSeconds = 0);
    // When the next scheduled key or the terminal's loss falls due (ms on the
    // fake clock); -1 if none.
    long long nextChangeDue() const;

    bool terminalLost() const override { return lostAtMs_ >= 0 && clock_.milliseconds() >= lostAtMs_; }

    std::string readKey() override;
    void pollKeys() override;
    int keyboardDescriptor() const override { return -1; }
    void present() override { ++presents; }
    void releaseTerminal() override { ++releases; }
    void reclaimTerminal() override { ++reclaims; }

    int presents = 0;
    int keyboardLooks = 0;  // calls of pollKeys
    std::vector<std::string> reports;  // what reportToSysop was given
    std::vector<std::string> notes;    // what noteToSysop was given
    int releases = 0;
    int reclaims = 0;

private:
    struct ScheduledKey {
        long long dueMs;
        KeyEvent key;
    };
    FakeClock& clock_;
    std::deque<ScheduledKey> keys_;
    std::deque<std::string> waitingKeys_;  // due, passed by the hook
    long long lostAtMs_ = -1;
};

}  // namespace tarquell::testing
