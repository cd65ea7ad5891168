/*
 * Plays the caller's side of a serial line in memory. Scheduled changes wait in a list sorted by
 * due time, and applyDueChanges moves those the fake clock has reached into the public state:
 * input, room, carrier and clear-to-send. The channel and readPort call it before they look at
 * that state, so a test only moves the clock. Channel and ports share one FakeLine, which also
 * records what was done to it.
 */
#include "tests/fakes/fake_line.hpp"

#include <algorithm>

#include "src/door_error.hpp"

namespace tarquell::testing {

namespace {

// Keeps no state of its own, so what it did can still be read from the line after the channel is
// destroyed; the line must outlive it.
class FakeChannel : public SerialChannel {
public:
    explicit FakeChannel(FakeLine& line) : line_(line) {}
    bool inputWaiting() override {
        line_.applyDueChanges();
        return !line_.input.empty();
    }
    int countWaiting() override {
        line_.applyDueChanges();
        return static_cast<int>(line_.input.size());
    }
    std::uint8_t readCharacter() override {
        line_.applyDueChanges();
        if (line_.input.empty()) throw DoorError{errors::inputPastEnd};
        const char c = line_.input.front();
        line_.input.pop_front();
        return static_cast<std::uint8_t>(c);
    }
    std::size_t writeSome(std::string_view bytes) override {
        if (line_.closed) throw DoorError{errors::badFileNameOrNumber};
        // An injected failure throws before anything is recorded or taken from room, so `writes`
        // holds successful writes only.
        if (line_.failWrites) throw DoorError{errors::deviceIoError};
        if (line_.failingWrites > 0) {
            --line_.failingWrites;
            if (line_.dropClearToSendOnFailure) line_.clearToSend = false;
            throw DoorError{errors::deviceIoError};
        }
        line_.applyDueChanges();
        // With room 10, a write of 25 bytes takes 10 and leaves room 0; the next write then
        // returns 0 until callerReads adds room. A negative room skips the limit.
        if (line_.room >= 0 && static_cast<long long>(bytes.size()) > line_.room)
            bytes = bytes.substr(0, static_cast<std::size_t>(line_.room));
        if (bytes.empty()) return 0;
        if (line_.room >= 0) line_.room -= static_cast<long long>(bytes.size());
        if (!line_.clearToSend) ++line_.writesWithoutClearToSend;
        line_.writes.emplace_back(bytes);
        // Checked after the write is stored: with a value of 2 the second write still goes out
        // with the signal up, and the third is the first to find it low.
        if (static_cast<int>(line_.writes.size()) == line_.clearToSendDropsAfterWrite) line_.clearToSend = false;
        return bytes.size();
    }
    void close() override {
        line_.closed = true;
        line_.modemControl = 0;
        line_.events.push_back("close");
    }
    int descriptor() const override { return FakeLine::descriptorNumber; }
    int outputDescriptor() const override { return FakeLine::descriptorNumber; }
    bool modemLinesNeedPolling() const override { return false; }

private:
    FakeLine& line_;
};

}  // namespace

// Takes dueMs as a delay and turns it into a time on the clock. upper_bound puts a change behind
// those due at the same moment, so two texts typed with the same delay arrive in the order they
// were scheduled.
void FakeLine::schedule(Change change) {
    change.dueMs += clock_.milliseconds();
    auto at = std::upper_bound(changes_.begin(), changes_.end(), change.dueMs,
                               [](long long due, const Change& c) { return due < c.dueMs; });
    changes_.insert(at, change);
}

void FakeLine::callerTypes(const std::string& text, double afterSeconds) {
    schedule({static_cast<long long>(afterSeconds * 1000), Change::typed, text});
}
void FakeLine::dropCarrier(double afterSeconds) {
    schedule({static_cast<long long>(afterSeconds * 1000), Change::carrierLost, {}});
}
void FakeLine::callerReads(long long bytes, double afterSeconds) {
    schedule({static_cast<long long>(afterSeconds * 1000), Change::read, {}, bytes});
}
void FakeLine::setClearToSend(bool on, double afterSeconds) {
    schedule({static_cast<long long>(afterSeconds * 1000), on ? Change::ctsOn : Change::ctsOff, {}});
}

long long FakeLine::nextChangeDue() const { return changes_.empty() ? -1 : changes_.front().dueMs; }

void FakeLine::applyDueChanges() {
    while (!changes_.empty() && changes_.front().dueMs <= clock_.milliseconds()) {
        // A copy, because the erase below would leave a reference to the front element invalid.
        const Change change = changes_.front();
        changes_.erase(changes_.begin());
        switch (change.kind) {
            case Change::typed: input.insert(input.end(), change.text.begin(), change.text.end()); break;
            case Change::carrierLost: carrier = false; break;
            case Change::ctsOn: clearToSend = true; break;
            case Change::ctsOff: clearToSend = false; break;
            case Change::read: room += change.bytes; break;
        }
    }
}

std::string FakeLine::sent() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
}

std::unique_ptr<SerialChannel> FakeLine::open(const std::string& openText) {
    // Recorded before the failure check, so refused opens are listed too.
    openTexts.push_back(openText);
    if (failOpenWith != 0) throw DoorError{failOpenWith};
    closed = false;
    return std::make_unique<FakeChannel>(*this);
}

std::uint8_t FakeLine::readPort(std::uint16_t address) {
    applyDueChanges();
    // The low three bits of the address pick the register, whatever the port's base: 0x3FE gives
    // 6, modem status, and 0x3FC gives 4, modem control. Status reads 176 with carrier and
    // clear-to-send up, and 48 once the carrier is lost.
    if ((address & 7) == 6) {
        return static_cast<std::uint8_t>((clearToSend ? 16 : 0) | 32 | (carrier ? 128 : 0));
    }
    if ((address & 7) == 4) {
        events.push_back("mcr>" + std::to_string(modemControl));
        return modemControl;
    }
    return 0xFF;
}

void FakeLine::writePort(std::uint16_t address, std::uint8_t value) {
    if ((address & 7) != 4) return;
    modemControl = value;
    events.push_back("mcr<" + std::to_string(value));
}

}  // namespace tarquell::testing
