#include "src/platform/caller_line/linux_standard_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/owned_descriptor.hpp"
#include "src/platform/terminal_modes.hpp"

namespace tarquell {

namespace {

using line::fail;

class StandardStreamsLine : public LinuxLine {
public:
    StandardStreamsLine(OwnedDescriptor input, OwnedDescriptor output, bool outputIsSocket,
                        std::optional<termios> originalMode, std::chrono::milliseconds linger)
        : input_(std::move(input)), output_(std::move(output)), outputIsSocket_(outputIsSocket),
          originalMode_(originalMode), linger_(linger) {
        if (originalMode_) emergencyRestore_ = line::restoreInEmergency(input_.get(), *originalMode_);
    }
    ~StandardStreamsLine() override { close(); }

    int countWaiting() override;
    std::uint8_t readCharacter() override;
    std::size_t writeSome(std::string_view bytes) override;
    void letOutputDrain() override {
        if (input_.valid() && !hungUp_) line::waitAfterLastWrite(lastWrite_, linger_);
    }
    void close() noexcept override;
    int descriptor() const override { return input_.get(); }
    int outputDescriptor() const override { return output_.get(); }
    bool modemLinesNeedPolling() const override { return false; }
    std::uint8_t readModemStatus() override;
    std::uint8_t readModemControl() override { return modemControl_; }
    void writeModemControl(std::uint8_t value) override { modemControl_ = value; }

private:
    OwnedDescriptor input_;
    OwnedDescriptor output_;
    bool outputIsSocket_;
    std::optional<termios> originalMode_;  // the input terminal's modes; none when input is no terminal
    EmergencyRestore emergencyRestore_;
    bool hungUp_ = false;
    line::HangUpLook hangUpLook_;
    std::optional<std::uint8_t> pushedBack_;  // read while looking for the end of the input
    std::chrono::milliseconds linger_;
    std::chrono::steady_clock::time_point lastWrite_{};
    std::uint8_t modemControl_ = line::controlBits;
};

int StandardStreamsLine::countWaiting() {
    if (!input_.valid() || hungUp_) return 0;
    hangUpLook_.lineUsed();
    const int fd = input_.get();
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) {
        const int err = errno;
        if (line::isHangUpError(err)) {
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
    const short events = line::pollNow(fd, POLLIN | POLLRDHUP);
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
    if (got == 0 || line::isHangUpError(errno)) {
        hungUp_ = true;
        return 0;
    }
    if (errno == EAGAIN || errno == EINTR) return 0;
    fail(errors::deviceIoError);
}

std::uint8_t StandardStreamsLine::readCharacter() {
    if (pushedBack_) return *std::exchange(pushedBack_, std::nullopt);
    if (!input_.valid() || hungUp_) return 0;
    hangUpLook_.lineUsed();
    return line::readOneByte(input_.get(), hungUp_);
}

std::size_t StandardStreamsLine::writeSome(std::string_view bytes) {
    if (!output_.valid() || hungUp_) return bytes.size();
    hangUpLook_.lineUsed();
    line::PutBytes put = [](int fd, const char* b, std::size_t n) { return ::write(fd, b, n); };
    if (outputIsSocket_) put = [](int fd, const char* b, std::size_t n) { return ::send(fd, b, n, MSG_DONTWAIT | MSG_NOSIGNAL); };
    const std::size_t taken = line::writeWhatFits(output_.get(), bytes, put, hungUp_);
    if (taken > 0) lastWrite_ = std::chrono::steady_clock::now();
    return taken;
}

void StandardStreamsLine::close() noexcept {
    if (!input_.valid()) return;
    emergencyRestore_.release();
    // As the front end set them, at once: the drain before the close has let
    // the output go, and on a serial terminal whose reader has stopped a
    // TCSADRAIN would wait without end. What is still queued stays queued.
    if (originalMode_) ::tcsetattr(input_.get(), TCSANOW, &*originalMode_);
    pushedBack_.reset();
    input_.reset();
    output_.reset();
}

std::uint8_t StandardStreamsLine::readModemStatus() {
    // A pipe's writer may close right after its last bytes: those are read first.
    if (input_.valid() && !hungUp_ && !pushedBack_ && hangUpLook_.otherSideHasGone(input_.get())) hungUp_ = true;
    return hungUp_ ? line::statusAfterHangUp(line::statusWithoutModemLines) : line::statusWithoutModemLines;
}

OwnedDescriptor duplicate(int fd) {
    OwnedDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) fail(errno == EBADF ? errors::deviceUnavailable : errors::deviceIoError);
    return copy;
}

// Standard output in a file description of the door's own that never
// blocks, so that the BBS's own stays as it is: reopened through
// /proc/self/fd/1. A socket cannot be reopened and is written with send()
// without waiting; a plain file (which never blocks, and which a reopening
// would write from its start) and anything that cannot be reopened get a
// duplicate.
OwnedDescriptor nonBlockingOutput(bool& isSocket) {
    struct stat status {};
    const bool known = ::fstat(STDOUT_FILENO, &status) == 0;
    isSocket = known && S_ISSOCK(status.st_mode);
    if (known && !isSocket && !S_ISREG(status.st_mode)) {
        OwnedDescriptor own(::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (own.valid()) return own;
    }
    return duplicate(STDOUT_FILENO);
}

}  // namespace

std::shared_ptr<LinuxLine> standardStreamsLine(std::chrono::milliseconds linger) {
    OwnedDescriptor input = duplicate(STDIN_FILENO);
    bool outputIsSocket = false;
    OwnedDescriptor output = nonBlockingOutput(outputIsSocket);
    std::optional<termios> original;
    termios mode{};
    if (::tcgetattr(input.get(), &mode) == 0) {
        original = mode;
        line::makeRaw(mode);
        mode.c_cflag |= CREAD;
        if (setTerminalModes(input.get(), *original, mode) != 0) {
            ::tcsetattr(input.get(), TCSANOW, &*original);
            fail(errors::deviceIoError);
        }
    }
    return std::make_shared<StandardStreamsLine>(std::move(input), std::move(output), outputIsSocket, original,
                                                 linger);
}

}  // namespace tarquell
