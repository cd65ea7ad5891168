#include "src/platform/caller_line/linux_serial_port.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/caller_line/custom_speed.hpp"

namespace tarquell {

namespace {

using line::fail;

// TIOCMGET fails so on a device without modem lines (a pseudo-terminal).
bool meansNoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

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
    hangUpLook_.lineUsed();
    const auto put = [](int fd, const char* b, std::size_t n) { return ::write(fd, b, n); };
    return line::writeWhatFits(fd_.get(), bytes, put, hungUp_);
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
    // DTR; the rest of the original modes afterwards.
    line::clearHangUpOnClose(fd_.get());
    line::setModeAfterOutput(fd_.get(), line::withoutHangUpOnClose(originalMode_));
    fd_.reset();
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

// Puts the original modes back, without HUPCL, and fails with code.
[[noreturn]] void restoreAndFail(int fd, const termios& original, int code) {
    termios kept = original;
    kept.c_cflag &= ~HUPCL;
    ::tcsetattr(fd, TCSANOW, &kept);
    fail(code);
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
                                          SpeedUse speedUse) {
    termios original{};
    if (::tcgetattr(fd.get(), &original) != 0)
        fail(errno == ENOTTY ? errors::deviceUnavailable : errors::deviceIoError);
    int lines = 0;
    const bool hasModemLines = ::ioctl(fd.get(), TIOCMGET, &lines) == 0;
    if (!hasModemLines && !meansNoModemLines(errno)) fail(errors::deviceIoError);

    // HUPCL goes off here already, so that even a door that is killed
    // leaves DTR up for the BBS.
    termios mode = lineModeFor(original, settings);
    const bool setsSpeed = speedUse == SpeedUse::apply && !line::isPseudoTerminal(fd.get());
    if (!setsSpeed) {
        ::cfsetispeed(&mode, ::cfgetispeed(&original));
        ::cfsetospeed(&mode, ::cfgetospeed(&original));
    }
    if (::tcsetattr(fd.get(), TCSANOW, &mode) != 0) restoreAndFail(fd.get(), original, errors::deviceIoError);
    if (setsSpeed && !termiosSpeed(settings.speed)) {
        const long taken = setCustomSpeed(fd.get(), settings.speed);
        if (taken < 0 || !speedWithinTolerance(settings.speed, taken))
            restoreAndFail(fd.get(), original, errors::illegalFunctionCall);
    }
    return std::make_shared<SerialPortLine>(std::move(path), std::move(fd), original, hasModemLines);
}

}  // namespace tarquell
