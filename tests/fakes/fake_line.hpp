#pragma once
// A caller's line on fakes: the serial device, its channel and the UART's
// modem registers, with input and line changes scheduled on the fake clock.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "src/platform/serial_device.hpp"
#include "tests/fakes/fake_clock.hpp"

namespace tarquell::testing {

class FakeLine : public SerialDevice, public PortIo {
public:
    // What the channel's descriptor() gives; FakeWaiter knows it as this line.
    static constexpr int descriptorNumber = 1000;

    explicit FakeLine(FakeClock& clock) : clock_(clock) {}

    // What the caller does, `afterSeconds` from now.
    void callerTypes(const std::string& text, double afterSeconds = 0);
    void dropCarrier(double afterSeconds = 0);
    void setClearToSend(bool on, double afterSeconds = 0);
    // Room for output: a write takes at most `room` bytes, and each takes
    // from it (-1: no limit). The caller reading makes room again.
    long long room = -1;
    void callerReads(long long bytes, double afterSeconds = 0);
    // Every write from now on fails with a device I/O error.
    bool failWrites = false;
    // The next this-many writes fail; with dropClearToSendOnFailure the
    // modem also lowers clear-to-send when one fails.
    int failingWrites = 0;
    bool dropClearToSendOnFailure = false;
    // Clear-to-send goes low once this many writes have been made (-1: never).
    int clearToSendDropsAfterWrite = -1;
    // Writes inside which clear-to-send was low (must stay 0: the door waits).
    int writesWithoutClearToSend = 0;

    // When the next scheduled change falls due (ms on the fake clock); -1 if none.
    long long nextChangeDue() const;

    // What the door did.
    std::vector<std::string> openTexts;
    // When set, open() fails with this error code and no detail.
    int failOpenWith = 0;
    std::vector<std::string> writes;   // each write as sent
    std::string sent() const;          // all writes joined
    std::vector<std::string> events;   // "close", "mcr>3", "mcr<1": register reads and writes, in order
    bool closed = false;
    std::uint8_t modemControl = 3;     // DTR and RTS up while open; the close drops both

    std::unique_ptr<SerialChannel> open(const std::string& openText) override;
    std::uint8_t readPort(std::uint16_t address) override;
    void writePort(std::uint16_t address, std::uint8_t value) override;

    // Used by the channel.
    void applyDueChanges();
    std::deque<char> input;
    bool carrier = true;
    bool clearToSend = true;

private:
    struct Change {
        long long dueMs;
        enum Kind { typed, carrierLost, ctsOn, ctsOff, read } kind;
        std::string text;
        long long bytes = 0;
    };
    void schedule(Change change);

    FakeClock& clock_;
    std::vector<Change> changes_;
};

}  // namespace tarquell::testing
