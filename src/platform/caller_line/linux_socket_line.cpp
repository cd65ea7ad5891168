#include "src/platform/caller_line/linux_socket_line.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "src/door_error.hpp"
#include "src/platform/caller_line/socket_options.hpp"
#include "src/platform/caller_line/telnet_filter.hpp"

namespace tarquell {

namespace {

using line::fail;

constexpr std::size_t receiveChunk = 4096;

bool meansPeerGone(int err) { return err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == ETIMEDOUT; }

class SocketLine : public LinuxLine {
public:
    SocketLine(int fd, bool telnet) : fd_(fd), telnet_(telnet), options_(fd_, telnet_) {}
    // A connection of the door's own, without telnet: closed with the line.
    // An invalid one is a line already hung up.
    explicit SocketLine(OwnedDescriptor owned)
        : fd_(owned.get()), owned_(std::move(owned)), telnet_(false), hungUp_(fd_ < 0), options_(fd_, telnet_) {}

    int countWaiting() override;
    std::uint8_t readCharacter() override;
    std::size_t writeSome(std::string_view bytes) override;
    void letOutputDrain() override;
    void close() noexcept override {
        options_.putBack();
        fd_ = -1;
        owned_.reset();
    }
    int descriptor() const override { return fd_; }
    bool modemLinesNeedPolling() const override { return false; }
    std::uint8_t readModemStatus() override;
    std::uint8_t readModemControl() override { return modemControl_; }
    void writeModemControl(std::uint8_t value) override { modemControl_ = value; }

private:
    void receiveWhatArrived();
    // Sends what the socket takes now of the framed bytes left over; true
    // once none are left.
    bool sendUnsent();

    int fd_;  // the BBS's socket, or owned_'s
    OwnedDescriptor owned_;
    bool telnet_;
    bool hungUp_ = false;
    CallerSocketOptions options_;  // after fd_ and telnet_, which it is made from
    line::HangUpLook hangUpLook_;
    TelnetFilter telnetFilter_;
    std::string unsent_;  // framed bytes of a write that the socket took only in part
    std::string keys_;  // taken off the socket, not yet read
    std::size_t nextKey_ = 0;
    std::uint8_t modemControl_ = line::controlBits;
};

// Takes what the socket holds through the telnet filter where
// it speaks telnet, until the first
// chunk that gives keys: so the queue never holds more than one chunk's
// worth, and the rest waits in the socket, which holds the caller back.
void SocketLine::receiveWhatArrived() {
    hangUpLook_.lineUsed();
    char buffer[receiveChunk];
    while (fd_ >= 0 && !hungUp_) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(got));
            if (telnet_) {
                telnetFilter_.takeIncoming(bytes, keys_);
            } else {
                keys_.append(bytes);
            }
            if (!keys_.empty() || static_cast<std::size_t>(got) < sizeof buffer) return;
            continue;
        }
        if (got == 0) {
            hungUp_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (!meansPeerGone(errno)) fail(errors::deviceIoError);
        hungUp_ = true;
    }
}

int SocketLine::countWaiting() {
    if (nextKey_ == keys_.size()) {
        keys_.clear();
        nextKey_ = 0;
        receiveWhatArrived();
    }
    return static_cast<int>(keys_.size() - nextKey_);
}

// Keys already taken off the socket are still read after the peer's close,
// as a modem's buffer is.
std::uint8_t SocketLine::readCharacter() {
    if (nextKey_ == keys_.size() && countWaiting() == 0) return 0;
    return static_cast<std::uint8_t>(keys_[nextKey_++]);
}

ssize_t sendWithoutWaiting(int fd, const char* bytes, std::size_t count) {
    return ::send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool SocketLine::sendUnsent() {
    unsent_.erase(0, line::writeWhatFits(fd_, unsent_, sendWithoutWaiting, hungUp_));
    return unsent_.empty();
}

// Framing doubles byte 255, so what the socket takes is counted in framed
// bytes: a write that goes out in part keeps its framed rest here and counts
// as taken, and the next write sends nothing new until that rest has gone.
std::size_t SocketLine::writeSome(std::string_view bytes) {
    if (fd_ < 0 || hungUp_) return bytes.size();
    hangUpLook_.lineUsed();
    if (!sendUnsent()) return hungUp_ ? bytes.size() : 0;
    std::string framed = telnet_ ? telnetFilter_.framed(bytes) : std::string(bytes);
    const std::size_t sent = line::writeWhatFits(fd_, framed, sendWithoutWaiting, hungUp_);
    if (sent == 0 && !hungUp_) return 0;
    if (!hungUp_) unsent_ = framed.substr(sent);
    return bytes.size();
}

void SocketLine::letOutputDrain() {
    if (fd_ < 0 || hungUp_) return;
    sendUnsent();
    if (!hungUp_) line::waitForEmptyQueue(fd_, SIOCOUTQ);
}

std::uint8_t SocketLine::readModemStatus() {
    if (fd_ >= 0 && !hungUp_ && hangUpLook_.otherSideHasGone(fd_)) hungUp_ = true;
    return hungUp_ ? line::statusAfterHangUp(line::statusWithoutModemLines) : line::statusWithoutModemLines;
}

}  // namespace

std::optional<bool> telnetSetting(const char* telnet, const char* sbbsNode) {
    const std::string_view setting = telnet == nullptr ? "" : telnet;
    if (setting == "on") return true;
    if (setting == "off") return false;
    if (!setting.empty()) return std::nullopt;
    return sbbsNode == nullptr || *sbbsNode == '\0';
}

std::shared_ptr<LinuxLine> socketLine(int fd, bool telnet) { return std::make_shared<SocketLine>(fd, telnet); }

std::shared_ptr<LinuxLine> plainSocketLine(OwnedDescriptor fd) { return std::make_shared<SocketLine>(std::move(fd)); }

}  // namespace tarquell
