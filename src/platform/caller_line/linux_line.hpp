#pragma once
// What every kind of caller's line on Linux shares: the one interface that
// the serial port, the standard streams (or an inherited terminal) and the
// telnet socket each implement in a file of their own, and the pieces they
// have in common: hang-up detection, writes that wait for room, the wait for
// output to drain, raw character modes and the modem-line bits.
//
// A line never throws for a caller who has hung up: reads then see nothing
// waiting, writes are dropped as by a modem after loss of carrier, and DCD
// reads clear so that the door's carrier check ends the session. Other
// faults are DoorError 57.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <sys/types.h>

#include "src/platform/serial_device.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

class LinuxLine {
public:
    virtual ~LinuxLine() = default;
    virtual int countWaiting() = 0;
    // Called only when input is waiting; 0 (NUL) on a line that has hung up.
    virtual std::uint8_t readCharacter() = 0;
    // What SerialChannel::writeSome says.
    virtual std::size_t writeSome(std::string_view bytes) = 0;
    // Returns once the caller's side has taken what was written, or at the
    // bound its kind sets (drainLimit, the relay linger); at once on a line
    // that has hung up or after a stop signal.
    virtual void letOutputDrain() = 0;
    // Failures are ignored: a line that has gone cannot take its modes back.
    virtual void close() noexcept = 0;
    virtual int descriptor() const = 0;  // -1 once closed
    virtual int outputDescriptor() const { return descriptor(); }
    virtual bool modemLinesNeedPolling() const = 0;
    virtual std::uint8_t readModemStatus() = 0;
    virtual std::uint8_t readModemControl() = 0;
    virtual void writeModemControl(std::uint8_t value) = 0;
};

// The door's channel over a line that the register access shares.
class LinuxChannel : public SerialChannel {
public:
    explicit LinuxChannel(std::shared_ptr<LinuxLine> line) : line_(std::move(line)) {}
    ~LinuxChannel() override { line_->close(); }
    LinuxChannel(const LinuxChannel&) = delete;
    LinuxChannel& operator=(const LinuxChannel&) = delete;

    bool inputWaiting() override { return line_->countWaiting() > 0; }
    int countWaiting() override { return line_->countWaiting(); }
    std::uint8_t readCharacter() override { return line_->readCharacter(); }
    std::size_t writeSome(std::string_view bytes) override { return line_->writeSome(bytes); }
    // The caller's side takes what was written before the line closes.
    void close() override {
        line_->letOutputDrain();
        line_->close();
    }
    int descriptor() const override { return line_->descriptor(); }
    int outputDescriptor() const override { return line_->outputDescriptor(); }
    bool modemLinesNeedPolling() const override { return line_->modemLinesNeedPolling(); }

private:
    std::shared_ptr<LinuxLine> line_;
};

namespace line {

inline constexpr std::uint8_t controlBits = modemControl::dataTerminalReady | modemControl::requestToSend;
// What a line without modem lines reports while its other side is there.
inline constexpr std::uint8_t statusWithoutModemLines =
    modemStatus::clearToSend | modemStatus::dataSetReady | modemStatus::carrierDetect;

[[noreturn]] void fail(int code);

// Sleeps up to milliseconds; a stop signal wakes it. False once one has come.
bool sleepUnlessStopped(int milliseconds);

// The errors of a terminal whose line has gone (hung up, unplugged).
bool isHangUpError(int err);
// The events poll() reports at once; none when it fails.
short pollNow(int fd, short events);
// True when the other side has gone (poll reports a hang-up or, on a
// socket, the peer's close) and nothing it sent is left unread.
bool otherSideHasGone(int fd);

// Looks whether the other side has gone (otherSideHasGone) only when the
// line has been used since the last look: a write, a read or a count of
// waiting input. The carrier check runs once per line of output, and the
// lines of one burst then cost one poll, not one each. (A terminal's write
// that took everything counts as a look: a hung-up terminal fails writes.)
class HangUpLook {
public:
    void lineUsed() { due_ = true; }
    bool otherSideHasGone(int fd) {
        if (!due_) return false;
        due_ = false;
        return line::otherSideHasGone(fd);
    }

private:
    bool due_ = true;
};

// Raw 8-bit data both ways, no software flow control, no signals from
// characters; a read returns as soon as one byte is there.
void makeRaw(termios& mode);
// HUPCL off; the modes the line then has, for the set that follows (none
// where they could not be read or set).
std::optional<termios> clearHangUpOnClose(int fd);
termios withoutHangUpOnClose(termios mode);
// The modes a second stop signal or a crash puts back on the line's terminal.
EmergencyRestore restoreInEmergency(int fd, const termios& modes);

std::uint8_t statusOfLines(int lines);
std::uint8_t controlOfLines(int lines);
// Sets DTR and RTS as in control. 0, or the errno of the failed ioctl.
int applyControl(int fd, std::uint8_t control);
// A line that has hung up: CTS set (there is nothing to wait for), DCD clear.
std::uint8_t statusAfterHangUp(std::uint8_t status);

// Reads one byte of a terminal or stream that has input waiting. A
// hang-up sets hungUp and gives 0; an empty read is DoorError 62 (the door
// reads only when input is waiting), any other fault 57.
std::uint8_t readOneByte(int fd, bool& hungUp);

// Sends through put (write, or send without waiting) what the line takes
// now; fd must not block. Returns how many bytes went: all of them, with
// hungUp set, when the line has hung up. DoorError 57 for any other fault.
using PutBytes = ssize_t (*)(int fd, const char* bytes, std::size_t count);
std::size_t writeWhatFits(int fd, std::string_view bytes, PutBytes put, bool& hungUp);

// How long the door lets output drain before it exits.
inline constexpr std::chrono::milliseconds drainLimit{2000};
// Where the BBS relays the door's own terminal or standard streams and stops
// reading them when the door exits, the door lingers this long after its
// last write (TARQUELL_LINGER_MS, at most longestRelayLinger).
inline constexpr std::chrono::milliseconds defaultRelayLinger{300};
inline constexpr std::chrono::milliseconds longestRelayLinger{5000};
// TARQUELL_LINGER_MS: unset gives the default; none for any text but a
// whole number of milliseconds from 0 to longestRelayLinger.
std::optional<std::chrono::milliseconds> relayLingerSetting(const char* text);
// Waits until the output queue that queueRequest (TIOCOUTQ, SIOCOUTQ) counts
// on fd is empty, at most drainLimit. A stop signal ends the wait.
void waitForEmptyQueue(int fd, unsigned long queueRequest);
// Where the door cannot see whether the other side has read (a
// pseudo-terminal, a pipe: tcdrain returns at once there): waits until
// linger after the last write. A stop signal ends the wait.
void waitAfterLastWrite(std::chrono::steady_clock::time_point lastWrite, std::chrono::milliseconds linger);

// The kernel's number of the terminal behind fd (TIOCGDEV: the real device
// also behind /dev/tty), or -1 when fd is no terminal.
long terminalDevice(int fd);
// True when fd is the slave side of a pseudo-terminal.
bool isPseudoTerminal(int fd);
// The same for a number that terminalDevice gave.
bool isPseudoTerminalDevice(long device);

}  // namespace line

}  // namespace tarquell
