#include "src/platform/linux_serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/owned_descriptor.hpp"
#include "src/platform/open_text.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace {

constexpr std::uint8_t lineControlBits = modemControl::dataTerminalReady | modemControl::requestToSend;
// How long a write waits for room at a time before it looks at the stop flag again.
constexpr int writeWaitSliceMs = 200;

[[noreturn]] void fail(int code) { throw DoorError{code}; }

// The errors of a terminal whose line has gone (hung up, unplugged).
bool isHangUpError(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

// TIOCMGET fails so on a device without modem lines (a pseudo-terminal).
bool meansNoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

int openErrorCode(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case EBUSY:  // held exclusively by another program
        return errors::deviceUnavailable;
    case EACCES:
    case EPERM:
        return errors::permissionDenied;
    default:
        return errors::deviceIoError;
    }
}

// The events poll() reports at once; none when it fails.
short pollNow(int fd, short events) {
    pollfd entry{fd, events, 0};
    while (::poll(&entry, 1, 0) < 0)
        if (errno != EINTR) return 0;
    return entry.revents;
}

std::string devicePathOf(int port) {
    const std::string variable = "TARQUELL_COM" + std::to_string(port);
    const char* path = std::getenv(variable.c_str());
    if (path != nullptr && *path != '\0') return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

// Raw 8-bit data both ways, no software flow control, no signals from
// characters; a read returns as soon as one byte is there.
void makeRaw(termios& mode) {
    ::cfmakeraw(&mode);
    mode.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    mode.c_oflag &= ~OPOST;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
}

std::uint8_t statusOfLines(int lines) {
    std::uint8_t status = 0;
    if (lines & TIOCM_CTS) status |= modemStatus::clearToSend;
    if (lines & TIOCM_DSR) status |= modemStatus::dataSetReady;
    if (lines & TIOCM_RNG) status |= modemStatus::ringIndicator;
    if (lines & TIOCM_CAR) status |= modemStatus::carrierDetect;
    return status;
}

std::uint8_t controlOfLines(int lines) {
    std::uint8_t control = 0;
    if (lines & TIOCM_DTR) control |= modemControl::dataTerminalReady;
    if (lines & TIOCM_RTS) control |= modemControl::requestToSend;
    return control;
}

// Sets DTR and RTS as in control. 0, or the errno of the failed ioctl.
int applyControl(int fd, std::uint8_t control) {
    const int dtr = (control & modemControl::dataTerminalReady) ? TIOCM_DTR : 0;
    const int rts = (control & modemControl::requestToSend) ? TIOCM_RTS : 0;
    int raise = dtr | rts;
    int drop = (TIOCM_DTR | TIOCM_RTS) & ~raise;
    if (::ioctl(fd, TIOCMBIS, &raise) != 0 || ::ioctl(fd, TIOCMBIC, &drop) != 0) return errno;
    return 0;
}

void clearHangUpOnClose(int fd) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0 || (mode.c_cflag & HUPCL) == 0) return;
    mode.c_cflag &= ~HUPCL;
    ::tcsetattr(fd, TCSANOW, &mode);
}

// Waits for queued output to go out first; a signal cuts the wait short.
void setModeAfterOutput(int fd, const termios& mode) {
    if (::tcsetattr(fd, TCSADRAIN, &mode) != 0 && errno == EINTR) ::tcsetattr(fd, TCSANOW, &mode);
}

}  // namespace

termios lineModeFor(termios original, const OpenSettings& settings) {
    if (settings.dataBits < 5 || settings.dataBits > 8) fail(errors::illegalFunctionCall);
    termios mode = original;
    makeRaw(mode);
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
    const speed_t speed = termiosSpeed(settings.speed);
    ::cfsetispeed(&mode, speed);
    ::cfsetospeed(&mode, speed);
    return mode;
}

// The line in use, shared by its channel and the register access so that
// the registers still answer after the channel has been closed.
class LinuxSerialLineState {
public:
    // devicePath: empty for the standard streams. output: none when the
    // device is written through input.
    LinuxSerialLineState(std::string devicePath, OwnedDescriptor input, OwnedDescriptor output,
                         std::optional<termios> originalMode, bool hasModemLines)
        : devicePath_(std::move(devicePath)),
          input_(std::move(input)),
          output_(std::move(output)),
          originalMode_(originalMode),
          hasModemLines_(hasModemLines) {}
    LinuxSerialLineState(const LinuxSerialLineState&) = delete;
    LinuxSerialLineState& operator=(const LinuxSerialLineState&) = delete;
    ~LinuxSerialLineState() { close(); }

    int countWaiting();
    std::uint8_t readCharacter();
    void write(std::string_view bytes);
    void close() noexcept;
    int descriptor() const { return input_.get(); }
    bool hasModemLines() const { return hasModemLines_; }

    std::uint8_t readModemStatus();
    std::uint8_t readModemControl();
    void writeModemControl(std::uint8_t value);

private:
    int outputDescriptor() const { return output_.valid() ? output_.get() : input_.get(); }
    void noticeHangUp();
    bool waitUntilWritable(int fd);
    bool readLines(int& lines);
    template <typename Access>
    bool onReopenedDevice(const Access& access) const;

    std::string devicePath_;
    OwnedDescriptor input_;
    OwnedDescriptor output_;
    std::optional<termios> originalMode_;  // the input terminal's modes before the open; none when not a terminal
    bool hasModemLines_;
    bool hungUp_ = false;
    std::optional<std::uint8_t> pushedBack_;  // read while looking for the end of the input
    std::uint8_t modemControl_ = lineControlBits;
    std::uint8_t modemStatus_ = 0;  // as last read from the modem lines
};

int LinuxSerialLineState::countWaiting() {
    if (!input_.valid() || hungUp_) return 0;
    const int fd = input_.get();
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) {
        const int err = errno;
        if (isHangUpError(err)) {
            hungUp_ = true;
            return 0;
        }
        if (err != ENOTTY && err != EINVAL) fail(errors::deviceIoError);
        waiting = 0;  // a file that cannot count (/dev/null as input): poll and a read tell
    }
    if (pushedBack_) return waiting + 1;
    if (waiting > 0) return waiting;

    // Nothing counted. The other side may have gone (a pipe's or a socket's
    // end of file does not count as input), or a byte came in just now.
    const short events = pollNow(fd, POLLIN | POLLRDHUP);
    if (events & (POLLHUP | POLLERR)) {
        hungUp_ = true;
        return 0;
    }
    if ((events & (POLLIN | POLLRDHUP)) == 0) return 0;
    std::uint8_t byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) {
        pushedBack_ = byte;
        return 1;
    }
    if (got == 0 || isHangUpError(errno)) {
        hungUp_ = true;
        return 0;
    }
    if (errno == EAGAIN || errno == EINTR) return 0;
    fail(errors::deviceIoError);
}

// A line that has hung up reads as 0 (NUL); the door's carrier check, which
// follows every input wait, then finds DCD clear and ends the session.
std::uint8_t LinuxSerialLineState::readCharacter() {
    if (pushedBack_) return *std::exchange(pushedBack_, std::nullopt);
    if (!input_.valid() || hungUp_) return 0;
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t got = ::read(input_.get(), &byte, 1);
        if (got == 1) return byte;
        const int err = got == 0 ? EIO : errno;
        if (err == EINTR) continue;
        if (isHangUpError(err)) {
            hungUp_ = true;
            return 0;
        }
        // Nothing there: the door reads only when input is waiting.
        if (err == EAGAIN) fail(errors::inputPastEnd);
        fail(errors::deviceIoError);
    }
}

// Bytes for a line that has hung up are dropped, as a modem drops them after
// loss of carrier; once a stop signal has arrived the rest is given up, since
// the door is about to end and must not wait for a line that does not drain.
void LinuxSerialLineState::write(std::string_view bytes) {
    const int fd = outputDescriptor();
    if (fd < 0 || hungUp_) return;
    while (!bytes.empty()) {
        const ssize_t sent = ::write(fd, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        const int err = sent == 0 ? EAGAIN : errno;
        if (err == EINTR) {
            if (stopSignalArrived()) return;
        } else if (err == EAGAIN) {
            if (!waitUntilWritable(fd)) return;
        } else if (err == EPIPE || (isHangUpError(err) && (pollNow(fd, POLLOUT) & (POLLHUP | POLLERR)))) {
            hungUp_ = true;
            return;
        } else {
            fail(errors::deviceIoError);
        }
    }
}

// False when the write is to be given up: a stop signal, or a hang-up.
bool LinuxSerialLineState::waitUntilWritable(int fd) {
    for (;;) {
        if (stopSignalArrived()) return false;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, writeWaitSliceMs);
        if (ready < 0 && errno != EINTR) fail(errors::deviceIoError);
        if (ready <= 0) continue;
        if (entry.revents & (POLLHUP | POLLERR)) {
            hungUp_ = true;
            return false;
        }
        if (entry.revents & POLLNVAL) fail(errors::deviceIoError);
        if (entry.revents & POLLOUT) return true;
    }
}

// Failures are ignored: a line that has gone cannot take its modes back.
void LinuxSerialLineState::close() noexcept {
    if (!input_.valid()) return;
    const int fd = input_.get();
    if (originalMode_ && !devicePath_.empty()) {
        // HUPCL off before anything else, so that no step of the close can
        // drop DTR; the rest of the original modes afterwards.
        clearHangUpOnClose(fd);
        termios original = *originalMode_;
        original.c_cflag &= ~HUPCL;
        setModeAfterOutput(fd, original);
    } else if (originalMode_) {
        setModeAfterOutput(fd, *originalMode_);  // the standard input's terminal, as its owner set it
    }
    pushedBack_.reset();
    input_.reset();
    output_.reset();
}

// The other side has gone once poll says so and nothing it sent is left
// unread (a pipe's writer may close right after its last bytes).
void LinuxSerialLineState::noticeHangUp() {
    if (!input_.valid() || hungUp_ || pushedBack_) return;
    if ((pollNow(input_.get(), POLLIN) & (POLLHUP | POLLERR)) == 0) return;
    int waiting = 0;
    if (::ioctl(input_.get(), FIONREAD, &waiting) != 0 || waiting == 0) hungUp_ = true;
}

std::uint8_t LinuxSerialLineState::readModemStatus() {
    noticeHangUp();
    int lines = 0;
    if (hasModemLines_ && readLines(lines)) modemStatus_ = statusOfLines(lines);
    constexpr std::uint8_t alwaysThere = modemStatus::clearToSend | modemStatus::dataSetReady | modemStatus::carrierDetect;
    std::uint8_t status = hasModemLines_ ? modemStatus_ : alwaysThere;
    // Nothing to wait for on a line that has gone: writes are dropped.
    if (hungUp_) status = (status | modemStatus::clearToSend) & ~modemStatus::carrierDetect;
    return status;
}

std::uint8_t LinuxSerialLineState::readModemControl() {
    int lines = 0;
    if (hasModemLines_ && readLines(lines))
        modemControl_ = static_cast<std::uint8_t>((modemControl_ & ~lineControlBits) | controlOfLines(lines));
    return modemControl_;
}

void LinuxSerialLineState::writeModemControl(std::uint8_t value) {
    modemControl_ = value;
    if (!hasModemLines_) return;
    if (!input_.valid()) {
        onReopenedDevice([value](int fd) { return applyControl(fd, value) == 0; });
        return;
    }
    const int err = applyControl(input_.get(), value);
    if (err == 0) return;
    if (!isHangUpError(err)) fail(errors::deviceIoError);
    hungUp_ = true;
}

// The modem lines, from the open device or, after the close, from the
// device reopened for the purpose. False when they cannot be read.
bool LinuxSerialLineState::readLines(int& lines) {
    if (!input_.valid()) return onReopenedDevice([&lines](int fd) { return ::ioctl(fd, TIOCMGET, &lines) == 0; });
    if (::ioctl(input_.get(), TIOCMGET, &lines) == 0) return true;
    if (!isHangUpError(errno)) fail(errors::deviceIoError);
    hungUp_ = true;
    return false;
}

// Opens the device without waiting for carrier, keeps its close from
// dropping DTR, runs access and closes it again. False when the device
// cannot be opened or access fails.
template <typename Access>
bool LinuxSerialLineState::onReopenedDevice(const Access& access) const {
    const OwnedDescriptor fd(::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return false;
    clearHangUpOnClose(fd.get());
    return access(fd.get());
}

namespace {

class LinuxSerialChannel : public SerialChannel {
public:
    explicit LinuxSerialChannel(std::shared_ptr<LinuxSerialLineState> line) : line_(std::move(line)) {}
    ~LinuxSerialChannel() override { line_->close(); }
    LinuxSerialChannel(const LinuxSerialChannel&) = delete;
    LinuxSerialChannel& operator=(const LinuxSerialChannel&) = delete;

    bool inputWaiting() override { return line_->countWaiting() > 0; }
    int countWaiting() override { return line_->countWaiting(); }
    std::uint8_t readCharacter() override { return line_->readCharacter(); }
    void write(std::string_view bytes) override { line_->write(bytes); }
    void close() override { line_->close(); }
    int descriptor() const override { return line_->descriptor(); }
    bool modemLinesNeedPolling() const override { return line_->hasModemLines(); }

private:
    std::shared_ptr<LinuxSerialLineState> line_;
};

std::shared_ptr<LinuxSerialLineState> openDeviceLine(const OpenSettings& settings) {
    std::string path = devicePathOf(settings.port);
    OwnedDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) fail(openErrorCode(errno));

    termios original{};
    if (::tcgetattr(fd.get(), &original) != 0)
        fail(errno == ENOTTY ? errors::deviceUnavailable : errors::deviceIoError);
    int lines = 0;
    const bool hasModemLines = ::ioctl(fd.get(), TIOCMGET, &lines) == 0;
    if (!hasModemLines && !meansNoModemLines(errno)) fail(errors::deviceIoError);

    // HUPCL goes off here already, so that even a door that is killed
    // leaves DTR up for the BBS.
    const termios mode = lineModeFor(original, settings);
    if (::tcsetattr(fd.get(), TCSANOW, &mode) != 0) {
        termios kept = original;
        kept.c_cflag &= ~HUPCL;
        ::tcsetattr(fd.get(), TCSANOW, &kept);
        fail(errors::deviceIoError);
    }
    return std::make_shared<LinuxSerialLineState>(std::move(path), std::move(fd), OwnedDescriptor{}, original,
                                                  hasModemLines);
}

OwnedDescriptor duplicate(int fd) {
    OwnedDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) fail(errno == EBADF ? errors::deviceUnavailable : errors::deviceIoError);
    return copy;
}

// Copies of descriptors 0 and 1, so that closing the channel leaves the real
// ones to the process. Only the characters go raw: the line's own modes
// (CLOCAL, HUPCL, speed, flow control) stay as the front end set them, since
// a hang-up reaches the door here only as the end of its input.
std::shared_ptr<LinuxSerialLineState> openStandardStreams() {
    OwnedDescriptor input = duplicate(STDIN_FILENO);
    OwnedDescriptor output = duplicate(STDOUT_FILENO);
    std::optional<termios> original;
    termios mode{};
    if (::tcgetattr(input.get(), &mode) == 0) {
        original = mode;
        makeRaw(mode);
        mode.c_cflag |= CREAD;
        if (::tcsetattr(input.get(), TCSANOW, &mode) != 0) {
            ::tcsetattr(input.get(), TCSANOW, &*original);
            fail(errors::deviceIoError);
        }
    }
    return std::make_shared<LinuxSerialLineState>(std::string(), std::move(input), std::move(output), original, false);
}

}  // namespace

std::unique_ptr<SerialChannel> LinuxSerialLine::open(const std::string& openText) {
    const OpenSettings settings = parseOpenText(openText);
    if (settings.standardStreams) {
        if (onStandardStreamsTaken) onStandardStreamsTaken();
        line_ = openStandardStreams();
    } else {
        line_ = openDeviceLine(settings);
    }
    return std::make_unique<LinuxSerialChannel>(line_);
}

std::uint8_t LinuxSerialLine::readPort(std::uint16_t address) {
    if (!line_) return 0;
    switch (address & 7) {
    case 6:
        return line_->readModemStatus();
    case 4:
        return line_->readModemControl();
    default:
        return 0;
    }
}

void LinuxSerialLine::writePort(std::uint16_t address, std::uint8_t value) {
    if (line_ && (address & 7) == 4) line_->writeModemControl(value);
}

}  // namespace tarquell
