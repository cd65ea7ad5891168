#pragma once
// The caller's line: a serial channel for data, and the UART's modem
// registers for line states.
//
// A write never waits: it sends what the line takes at once and says how
// much that was, so that the door waits for room in its own waiting loop.
// Faults throw DoorError 57 (device I/O error). A read is made only when
// input is waiting. Closing never drops DTR.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarquell {

// The open text of a TCP connection that the door makes itself: this prefix,
// then the numeric address (tarquell --connect). No speed, no line settings.
inline constexpr std::string_view connectOpenPrefix = "TCP:";

class SerialChannel {
public:
    virtual ~SerialChannel() = default;
    virtual bool inputWaiting() = 0;
    virtual int countWaiting() = 0;
    virtual std::uint8_t readCharacter() = 0;
    // Sends the first bytes of `bytes` that the line takes now, without
    // waiting; returns how many (0: no room). A line whose caller has gone
    // takes them all and drops them.
    virtual std::size_t writeSome(std::string_view bytes) = 0;
    virtual void close() = 0;
    // A descriptor that becomes readable on input or hang-up; -1 for none.
    virtual int descriptor() const = 0;
    // A descriptor that becomes writable when the line has room again; -1
    // for none.
    virtual int outputDescriptor() const = 0;
    // True when a change of carrier or clear-to-send cannot wake a wait on
    // descriptor() (a real serial port), so waits must look again soon.
    virtual bool modemLinesNeedPolling() const = 0;
};

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Opens a port from its open text, e.g. "COM2:2400,N,8,1,CS,DS,CD".
    virtual std::unique_ptr<SerialChannel> open(const std::string& openText) = 0;
};

// Byte access to the UART's registers: base + 4 is the modem control
// register (bit 0 DTR, bit 1 RTS), base + 6 the modem status register
// (bit 4 CTS, bit 5 DSR, bit 6 RI, bit 7 DCD).
class PortIo {
public:
    virtual ~PortIo() = default;
    virtual std::uint8_t readPort(std::uint16_t address) = 0;
    virtual void writePort(std::uint16_t address, std::uint8_t value) = 0;
};

namespace modemStatus {
inline constexpr std::uint8_t clearToSend = 16;
inline constexpr std::uint8_t dataSetReady = 32;
inline constexpr std::uint8_t ringIndicator = 64;
inline constexpr std::uint8_t carrierDetect = 128;
}  // namespace modemStatus

namespace modemControl {
inline constexpr std::uint8_t dataTerminalReady = 1;
inline constexpr std::uint8_t requestToSend = 2;
}  // namespace modemControl

}  // namespace tarquell
