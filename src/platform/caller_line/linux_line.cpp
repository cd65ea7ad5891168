/*
 * Holds the descriptor-level work that the kinds of caller's line share: reading, writing,
 * waiting, modem bits and telling terminals apart. Reads and writes sort errno into retry, hang-up
 * or fault; a hang-up comes back through the hungUp flag, while a fault is thrown by fail. The
 * waits are built on sleepUnlessStopped, so a stop signal cuts them short. Nothing is kept between
 * calls here, so what has been learnt about a line lives with the caller.
 */
#include "src/platform/caller_line/linux_line.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "src/door_error.hpp"
#include "src/platform/signals.hpp"

namespace tarquell::line {

namespace {

// How often the wait for an output queue looks at it again.
constexpr int queueLookMs = 10;

}  // namespace

void fail(int code) { throw DoorError{code}; }

// Polls the stop signal's descriptor instead of plainly sleeping, so that its arrival ends the
// wait. Another signal can interrupt the poll too, so true does not prove that the full time has
// passed.
bool sleepUnlessStopped(int milliseconds) {
    if (stopSignalArrived()) return false;
    pollfd entry{stopSignalDescriptor(), POLLIN, 0};
    if (entry.fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    } else {
        ::poll(&entry, 1, milliseconds);
    }
    return !stopSignalArrived();
}


bool isHangUpError(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

short pollNow(int fd, short events) {
    pollfd entry{fd, events, 0};
    while (::poll(&entry, 1, 0) < 0)
        if (errno != EINTR) return 0;
    return entry.revents;
}

bool otherSideHasGone(int fd) {
    // A hang-up can be reported while the caller's last bytes are still queued, so FIONREAD
    // decides whether any remain to be read. If the count itself fails, the other side is taken as
    // gone.
    if ((pollNow(fd, POLLIN | POLLRDHUP) & (POLLHUP | POLLERR | POLLRDHUP)) == 0) return false;
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0;
}

void makeRaw(termios& mode) {
    ::cfmakeraw(&mode);
    // cfmakeraw leaves IXOFF and IXANY as they were, so software flow control has to be switched
    // off here as well.
    mode.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    mode.c_oflag &= ~OPOST;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
}

std::optional<termios> clearHangUpOnClose(int fd) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) return std::nullopt;
    // With HUPCL already off, the modes are returned without setting the terminal again.
    if ((mode.c_cflag & HUPCL) == 0) return mode;
    mode.c_cflag &= ~HUPCL;
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) return std::nullopt;
    return mode;
}

termios withoutHangUpOnClose(termios mode) {
    mode.c_cflag &= ~HUPCL;
    return mode;
}

EmergencyRestore restoreInEmergency(int fd, const termios& modes) {
    TerminalRestore restore;
    restore.modesFd = fd;
    restore.modes = modes;
    return EmergencyRestore(restore);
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

int applyControl(int fd, std::uint8_t control) {
    const int dtr = (control & modemControl::dataTerminalReady) ? TIOCM_DTR : 0;
    const int rts = (control & modemControl::requestToSend) ? TIOCM_RTS : 0;
    // The two masks complement each other: control with only DTR set raises DTR and drops RTS.
    // Setting and clearing by mask leaves the other modem lines alone, and if raising fails,
    // dropping is not tried.
    int raise = dtr | rts;
    int drop = (TIOCM_DTR | TIOCM_RTS) & ~raise;
    if (::ioctl(fd, TIOCMBIS, &raise) != 0 || ::ioctl(fd, TIOCMBIC, &drop) != 0) return errno;
    return 0;
}

std::uint8_t statusAfterHangUp(std::uint8_t status) {
    return static_cast<std::uint8_t>((status | modemStatus::clearToSend) & ~modemStatus::carrierDetect);
}

std::uint8_t readOneByte(int fd, bool& hungUp) {
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return byte;
        // A read of nothing is end of file and leaves errno unset, so it is given EIO to take the
        // hang-up path below.
        const int err = got == 0 ? EIO : errno;
        if (err == EINTR) continue;
        if (isHangUpError(err)) {
            hungUp = true;
            return 0;
        }
        if (err == EAGAIN) fail(errors::inputPastEnd);
        fail(errors::deviceIoError);
    }
}

std::size_t writeWhatFits(int fd, std::string_view bytes, PutBytes put, bool& hungUp) {
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const ssize_t sent = put(fd, bytes.data() + taken, bytes.size() - taken);
        if (sent > 0) {
            taken += static_cast<std::size_t>(sent);
            continue;
        }
        // A put that takes nothing without an error counts as a full line, which ends the loop
        // instead of spinning on it.
        const int err = sent == 0 ? EAGAIN : errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) return taken;
        // EPIPE and ECONNRESET prove a hang-up by themselves. The terminal errors, EIO among them,
        // count as one only when poll confirms it; otherwise they are a device fault.
        if (err == EPIPE || err == ECONNRESET ||
            (isHangUpError(err) && (pollNow(fd, POLLOUT) & (POLLHUP | POLLERR)))) {
            hungUp = true;
            // Claiming all the bytes drops the rest, so the caller has nothing left to send again.
            return bytes.size();
        }
        fail(errors::deviceIoError);
    }
    return taken;
}

void waitForEmptyQueue(int fd, unsigned long queueRequest) {
    const auto deadline = std::chrono::steady_clock::now() + drainLimit;
    for (;;) {
        int queued = 0;
        // A descriptor that cannot count its queue ends the wait at once, as there is nothing to
        // watch.
        if (::ioctl(fd, queueRequest, &queued) != 0 || queued <= 0) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        if (!sleepUnlessStopped(queueLookMs)) return;
    }
}

std::optional<std::chrono::milliseconds> relayLingerSetting(const char* text) {
    if (text == nullptr) return defaultRelayLinger;
    const std::string_view digits(text);
    // At most four digits keeps stoi far from overflow. "0300" gives 300, "00300" is refused for
    // its length, and "5001" passes here but fails the limit below.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::chrono::milliseconds linger{std::stoi(std::string(digits))};
    if (linger > longestRelayLinger) return std::nullopt;
    return linger;
}

void waitAfterLastWrite(std::chrono::steady_clock::time_point lastWrite, std::chrono::milliseconds linger) {
    // With a linger of 300 ms and a last write 120 ms ago, 180 ms are left; once the linger has
    // run out, there is no sleep.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        lastWrite + linger - std::chrono::steady_clock::now());
    if (left.count() > 0) sleepUnlessStopped(static_cast<int>(left.count()));
}

long terminalDevice(int fd) {
    unsigned int device = 0;
    if (::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<long>(device);
    // Every terminal answers TIOCGDEV; ENOTTY says the descriptor is none.
    if (errno == ENOTTY) return -1;
    struct stat status {};
    if (!::isatty(fd) || ::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return -1;
    // The kernel's own encoding, as TIOCGDEV gives it.
    const unsigned int major = ::major(status.st_rdev);
    const unsigned int minor = ::minor(status.st_rdev);
    // The minor's low 8 bits come first, the major starts at bit 8, and the rest of the minor at
    // bit 20. Major 136 with minor 300 gives 0x10882c.
    return static_cast<long>((minor & 0xff) | (major << 8) | ((minor & ~0xffu) << 12));
}

bool isPseudoTerminal(int fd) { return isPseudoTerminalDevice(terminalDevice(fd)); }

bool isPseudoTerminalDevice(long device) {
    if (device < 0) return false;
    // Takes the 12 major bits back out of that encoding: 0x10882c gives 0x88, which is 136.
    const unsigned long major = (static_cast<unsigned long>(device) & 0xfff00) >> 8;
    constexpr unsigned long firstPtySlaveMajor = 136;  // Unix 98 pseudo-terminal slaves: 136 to 143
    constexpr unsigned long oldPtySlaveMajor = 3;      // BSD-style ttyp0 ...
    return (major >= firstPtySlaveMajor && major < firstPtySlaveMajor + 8) || major == oldPtySlaveMajor;
}

}  // namespace tarquell::line
