#include "src/platform/caller_line/linux_serial_port.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/caller_line/custom_speed.hpp"
#include "src/platform/terminal_modes.hpp"

namespace tarquell {

namespace {

using line::fail;

// TIOCMGET fails so on a device without modem lines (a pseudo-terminal).
bool meansNoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

// How often the close looks at the output queue and the carrier again.
constexpr int outputLookMs = 10;
// The kernel's default closing wait: the close never waits longer.
constexpr std::chrono::milliseconds closingWaitLimit{30000};

bool carrierPresent(int fd) {
    int lines = 0;
    return ::ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) != 0;
}

// Nothing queued and, where the driver tells, the transmitter empty too.
bool outputSent(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
        unsigned int status = 0;
        return ::ioctl(fd, TIOCSERGETLSR, &status) != 0 || (status & TIOCSER_TEMT) != 0;
    }
    return false;
}

// How long the queued output takes at the line's speed and frame, plus a
// second, at most closingWaitLimit.
std::chrono::milliseconds timeToSend(int fd) {
    int queued = 0;
    termios mode{};
    const long speed = reportedSpeed(fd);
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || ::tcgetattr(fd, &mode) != 0 || speed <= 0) return {};
    constexpr int dataBits[] = {5, 6, 7, 8};
    const long bitsPerCharacter = 1 + dataBits[(mode.c_cflag & CSIZE) / CS6] + ((mode.c_cflag & PARENB) ? 1 : 0) +
                                  ((mode.c_cflag & CSTOPB) ? 2 : 1);
    const long milliseconds = std::max(queued, 0) * bitsPerCharacter * 1000 / speed + 1000;
    return std::min(std::chrono::milliseconds(milliseconds), closingWaitLimit);
}

class SerialPortLine : public LinuxLine {
public:
    SerialPortLine(std::string path, OwnedDescriptor fd, termios originalMode, bool hasModemLines)
        : path_(std::move(path)), fd_(std::move(fd)), originalMode_(originalMode), hasModemLines_(hasModemLines),
          emergencyRestore_(line::restoreInEmergency(fd_.get(), line::withoutHangUpOnClose(originalMode))) {}
    ~SerialPortLine() override { close(); }

    int countWaiting() override;
    std::uint8_t readCharacter() override;
    std::size_t writeSome(std::string_view bytes) override;
    void letOutputDrain() override;
    void close() noexcept override;
    int descriptor() const override { return fd_.get(); }
    bool modemLinesNeedPolling() const override { return hasModemLines_; }
    std::uint8_t readModemStatus() override;
    std::uint8_t readModemControl() override;
    void writeModemControl(std::uint8_t value) override;

private:
    void noticeHangUp();
    void finishOutput() noexcept;
    bool readLines(int& lines);
    template <typename Access>
    bool onReopenedDevice(const Access& access) const;

    std::string path_;
    OwnedDescriptor fd_;
    termios originalMode_;
    bool hasModemLines_;
    EmergencyRestore emergencyRestore_;
    bool hungUp_ = false;
    line::HangUpLook hangUpLook_;
    std::uint8_t modemControl_ = line::controlBits;
    std::uint8_t modemStatus_ = 0;  // as last read from the modem lines
};

int SerialPortLine::countWaiting() {
    if (!fd_.valid() || hungUp_) return 0;
    hangUpLook_.lineUsed();
    int waiting = 0;
    if (::ioctl(fd_.get(), FIONREAD, &waiting) == 0) return waiting;
    if (!line::isHangUpError(errno)) fail(errors::deviceIoError);
    hungUp_ = true;
    return 0;
}

std::uint8_t SerialPortLine::readCharacter() {
    if (!fd_.valid() || hungUp_) return 0;
    hangUpLook_.lineUsed();
    return line::readOneByte(fd_.get(), hungUp_);
}

std::size_t SerialPortLine::writeSome(std::string_view bytes) {
    if (!fd_.valid() || hungUp_) return bytes.size();
    const auto put = [](int fd, const char* b, std::size_t n) { return ::write(fd, b, n); };
    const std::size_t taken = line::writeWhatFits(fd_.get(), bytes, put, hungUp_);
    // A terminal that has hung up fails every write (EIO): a write that took
    // everything has looked already, and the next carrier check needs no
    // poll of its own.
    if (taken < bytes.size()) hangUpLook_.lineUsed();
    return taken;
}

void SerialPortLine::letOutputDrain() {
    if (!fd_.valid() || hungUp_) return;
    // Without carrier the modem takes nothing for the caller. A
    // pseudo-terminal opened by its path or handed down belongs to a front
    // end that goes on reading for the BBS: the door exits at once.
    if (hasModemLines_ && (readModemStatus() & modemStatus::carrierDetect))
        line::waitForEmptyQueue(fd_.get(), TIOCOUTQ);
}

void SerialPortLine::close() noexcept {
    if (!fd_.valid()) return;
    emergencyRestore_.release();
    // HUPCL off before anything else, so that no step of the close can drop
    // DTR; the rest of the original modes once the output is through.
    const std::optional<termios> current = line::clearHangUpOnClose(fd_.get());
    if (hasModemLines_) finishOutput();
    const termios original = line::withoutHangUpOnClose(originalMode_);
    if (current) {
        setTerminalModes(fd_.get(), *current, original);
    } else {
        ::tcsetattr(fd_.get(), TCSANOW, &original);
    }
    fd_.reset();
}

// The original modes may have another speed or frame, so what is still
// queued goes out first, at most for the time it needs at the line's speed
// plus a second (closingWaitLimit in all), while the carrier holds and no
// stop signal comes. Whatever is left then, all of it once the carrier is
// lost, is discarded: close() would otherwise wait for it, up to the port's
// closing wait (30 s by default).
void SerialPortLine::finishOutput() noexcept {
    const int fd = fd_.get();
    const auto deadline = std::chrono::steady_clock::now() + timeToSend(fd);
    while (!hungUp_ && carrierPresent(fd) && !outputSent(fd) && std::chrono::steady_clock::now() < deadline &&
           line::sleepUnlessStopped(outputLookMs)) {
    }
    // Not on a pseudo-terminal, whose queue reads empty: a flush there
    // discards what the other side has not read yet.
    if (!outputSent(fd)) ::tcflush(fd, TCOFLUSH);
}

// The other side has gone once poll says so and nothing it sent is left unread.
void SerialPortLine::noticeHangUp() {
    if (fd_.valid() && !hungUp_ && hangUpLook_.otherSideHasGone(fd_.get())) hungUp_ = true;
}

std::uint8_t SerialPortLine::readModemStatus() {
    noticeHangUp();
    int lines = 0;
    if (hasModemLines_ && readLines(lines)) modemStatus_ = line::statusOfLines(lines);
    const std::uint8_t status = hasModemLines_ ? modemStatus_ : line::statusWithoutModemLines;
    return hungUp_ ? line::statusAfterHangUp(status) : status;
}

std::uint8_t SerialPortLine::readModemControl() {
    int lines = 0;
    if (hasModemLines_ && readLines(lines))
        modemControl_ = static_cast<std::uint8_t>((modemControl_ & ~line::controlBits) | line::controlOfLines(lines));
    return modemControl_;
}

void SerialPortLine::writeModemControl(std::uint8_t value) {
    modemControl_ = value;
    if (!hasModemLines_) return;
    if (!fd_.valid()) {
        onReopenedDevice([value](int fd) { return line::applyControl(fd, value) == 0; });
        return;
    }
    const int err = line::applyControl(fd_.get(), value);
    if (err == 0) return;
    if (!line::isHangUpError(err)) fail(errors::deviceIoError);
    hungUp_ = true;
}

// The modem lines, from the open device or, after the close, from the
// device reopened for the purpose. False when they cannot be read.
bool SerialPortLine::readLines(int& lines) {
    if (!fd_.valid()) return onReopenedDevice([&lines](int fd) { return ::ioctl(fd, TIOCMGET, &lines) == 0; });
    if (::ioctl(fd_.get(), TIOCMGET, &lines) == 0) return true;
    if (!line::isHangUpError(errno)) fail(errors::deviceIoError);
    hungUp_ = true;
    return false;
}

// Opens the device without waiting for carrier, keeps its close from
// dropping DTR, runs access and closes it again. False when the device
// cannot be opened or access fails.
template <typename Access>
bool SerialPortLine::onReopenedDevice(const Access& access) const {
    const OwnedDescriptor fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return false;
    line::clearHangUpOnClose(fd.get());
    return access(fd.get());
}

// Puts the original modes back, without HUPCL, and throws error.
[[noreturn]] void restoreAndFail(int fd, const termios& original, DoorError error) {
    const termios kept = line::withoutHangUpOnClose(original);
    ::tcsetattr(fd, TCSANOW, &kept);
    throw error;
}

// Why the port, its modes set, does not run at speed; empty when it does.
std::string speedFault(int fd, long speed) {
    if (!termiosSpeed(speed) && !setCustomSpeed(fd, speed)) return "refused by the driver";
    const long reported = reportedSpeed(fd);
    if (reported < 0) return "not read back from the driver";
    if (!speedWithinTolerance(speed, reported)) return "asked, the driver set " + std::to_string(reported);
    const long clock = uartBaseClock(fd);
    if (clock <= 0) return {};
    const long made = divisorSpeed(clock, speed);
    if (!speedWithinTolerance(speed, made))
        return "asked, the UART makes " + std::to_string(made) + " (" + std::to_string(clock) + " / " +
               std::to_string(nearestDivisor(clock, speed)) + ")";
    return {};
}

}  // namespace

termios lineModeFor(termios original, const OpenSettings& settings) {
    if (settings.dataBits < 5 || settings.dataBits > 8) fail(errors::illegalFunctionCall);
    termios mode = original;
    line::makeRaw(mode);
    // Over the 8N1 that cfmakeraw leaves.
    constexpr tcflag_t characterSizes[] = {CS5, CS6, CS7, CS8};
    tcflag_t flags = mode.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
#ifdef CMSPAR
    flags &= ~CMSPAR;
#endif
    flags |= characterSizes[settings.dataBits - 5] | CLOCAL | CREAD;
    switch (settings.parity) {
    case 'E':
        flags |= PARENB;
        break;
    case 'O':
        flags |= PARENB | PARODD;
        break;
#ifdef CMSPAR
    // With CMSPAR the parity bit is fixed: 1 (mark) with PARODD, else 0 (space).
    case 'S':
        flags |= PARENB | CMSPAR;
        break;
    case 'M':
        flags |= PARENB | CMSPAR | PARODD;
        break;
#endif
    default:  // N; S and M where the parity bit cannot be fixed
        break;
    }
    if (settings.stopBits == 2) flags |= CSTOPB;
    mode.c_cflag = flags;
    if (const std::optional<speed_t> speed = termiosSpeed(settings.speed)) {
        ::cfsetispeed(&mode, *speed);
        ::cfsetospeed(&mode, *speed);
    }
    return mode;
}

std::shared_ptr<LinuxLine> serialPortLine(std::string path, OwnedDescriptor fd, const OpenSettings& settings,
                                          SpeedUse speedUse, const std::string& portLabel, long device) {
    termios original{};
    if (::tcgetattr(fd.get(), &original) != 0) {
        if (errno == ENOTTY) throw DoorError{errors::deviceUnavailable, portLabel + ", which is no terminal"};
        fail(errors::deviceIoError);
    }
    int lines = 0;
    const bool hasModemLines = ::ioctl(fd.get(), TIOCMGET, &lines) == 0;
    if (!hasModemLines && !meansNoModemLines(errno)) fail(errors::deviceIoError);

    const bool setsSpeed = speedUse == SpeedUse::apply && !line::isPseudoTerminalDevice(device);
    const std::string speedText = portLabel + ": " + std::to_string(settings.speed) + " bps";
    if (setsSpeed && (settings.speed < lowestSpeed || settings.speed > highestSpeed))
        throw DoorError{errors::illegalFunctionCall, speedText + " is outside " + std::to_string(lowestSpeed) + " to " +
                                                         std::to_string(highestSpeed)};

    // HUPCL goes off here already, so that even a door that is killed
    // leaves DTR up for the BBS.
    termios mode = lineModeFor(original, settings);
    if (!setsSpeed) {
        ::cfsetispeed(&mode, ::cfgetispeed(&original));
        ::cfsetospeed(&mode, ::cfgetospeed(&original));
    }
    if (setTerminalModes(fd.get(), original, mode) != 0)
        restoreAndFail(fd.get(), original, DoorError{errors::deviceIoError});
    if (setsSpeed) {
        const std::string fault = speedFault(fd.get(), settings.speed);
        if (!fault.empty())
            restoreAndFail(fd.get(), original, DoorError{errors::illegalFunctionCall, speedText + " " + fault});
    }
    return std::make_shared<SerialPortLine>(std::move(path), std::move(fd), original, hasModemLines);
}

}  // namespace tarquell
