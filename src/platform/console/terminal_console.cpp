#include "src/platform/console/terminal_console.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "src/platform/console/key_decoder.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace {

// Normal colours, cursor shown, normal keypad, and the key-help row cleared
// for the shell's prompt: no line feed, so on a 25-row terminal nothing of
// the door's last screen scrolls away.
constexpr char restoreSequence[] = "\x1b[0m\x1b[?25h\x1b>\x1b[25;1H\x1b[2K";
// Normal colours, cursor shown, normal keypad, for a program that borrows
// the terminal; it starts where the door's cursor stands.
constexpr char handOverSequence[] = "\x1b[0m\x1b[?25h\x1b>";
constexpr char applicationKeypad[] = "\x1b=";
constexpr int escapeSequenceWaitMs = 30;

// What the emergency restore needs, prepared before it is registered: a
// signal handler may only use tcsetattr and write on data already in place.
struct EmergencyRestoreData {
    int inputFd = -1;
    int outputFd = -1;
    termios modes{};
};
EmergencyRestoreData emergencyData;
volatile std::sig_atomic_t emergencyScreenShown = 0;
const TerminalConsole* emergencyOwner = nullptr;

void restoreInEmergency() noexcept {
    if (emergencyScreenShown) {
        const ssize_t ignored = write(emergencyData.outputFd, restoreSequence, sizeof restoreSequence - 1);
        (void)ignored;
    }
    tcsetattr(emergencyData.inputFd, TCSANOW, &emergencyData.modes);
}

}  // namespace

TerminalConsole::TerminalConsole(int inputFd, int outputFd) {
    if (inputFd < 0 || outputFd < 0 || tcgetattr(inputFd, &savedModes_) != 0) return;
    inputFd_ = inputFd;
    outputFd_ = outputFd;
    enterRawMode();
    if (!rawMode_) inputFd_ = outputFd_ = -1;  // a terminal that refuses raw mode is no console
    readViewport();
}

TerminalConsole::~TerminalConsole() { restoreTerminal(); }

std::unique_ptr<TerminalConsole> TerminalConsole::openForProcess() {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
    }
    return std::make_unique<TerminalConsole>(-1, -1);
}

void TerminalConsole::enterRawMode() {
    termios raw = savedModes_;
    cfmakeraw(&raw);  // also turns output processing off
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inputFd_, TCSANOW, &raw) != 0) return;
    rawMode_ = true;
    screenShown_ = false;

    setEmergencyRestore(nullptr);
    emergencyData = EmergencyRestoreData{inputFd_, outputFd_, savedModes_};
    emergencyScreenShown = 0;
    emergencyOwner = this;
    setEmergencyRestore(&restoreInEmergency);
}

void TerminalConsole::restoreTerminal() {
    if (!rawMode_) return;
    if (emergencyOwner == this) {
        setEmergencyRestore(nullptr);
        emergencyOwner = nullptr;
    }
    if (screenShown_) writeAll(restoreSequence);
    tcsetattr(inputFd_, TCSADRAIN, &savedModes_);
    rawMode_ = false;
    screenShown_ = false;
}

void TerminalConsole::present() {
    presentLocally();
    if (viewers_) viewers_->present(screen_);
}

void TerminalConsole::presentLocally() {
    if (!rawMode_) return;
    std::string bytes = renderChanges(shown_ ? &*shown_ : nullptr, screen_, viewport_);
    if (bytes.empty()) return;
    if (!screenShown_) {
        bytes += applicationKeypad;
        screenShown_ = true;
        if (emergencyOwner == this) emergencyScreenShown = 1;
    }
    writeAll(bytes);
    shown_ = screen_;
}

void TerminalConsole::writeAll(const std::string& bytes) const {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(outputFd_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{outputFd_, POLLOUT, 0};
            if (poll(&writable, 1, -1) < 0 && errno != EINTR) return;
            if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        } else {
            return;  // the terminal is gone; the screen model stays the truth
        }
    }
}

std::string TerminalConsole::readKey() {
    pollKeys();
    if (waitingKeys_.empty()) return "";
    std::string key = std::move(waitingKeys_.front());
    waitingKeys_.pop_front();
    return key;
}

void TerminalConsole::pollKeys() {
    if (rawMode_) {
        readAvailable();
        decodePending(true);
        // An escape sequence cut off: its rest follows at once, or it was a
        // lone Esc key.
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(escapeSequenceWaitMs);
        while (!pendingBytes_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !waitForInput(static_cast<int>(left.count()))) break;
            readAvailable();
            decodePending(true);
        }
        decodePending(false);
    }
    if (viewers_) viewers_->takeKeys([this](KeyEvent& event) { deliverKey(event); });
}

bool TerminalConsole::sysopPresent() const { return !headless() || (viewers_ && viewers_->viewerCount() > 0); }

void TerminalConsole::readAvailable() {
    char buffer[256];
    // In raw mode a read of 0 also means "nothing waiting", so a read is
    // made only after poll has reported input; then 0 is the end.
    while (inputFd_ >= 0) {
        pollfd readable{inputFd_, POLLIN, 0};
        const int ready = poll(&readable, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if (readable.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            loseTerminal();
            return;
        }
        if (!(readable.revents & POLLIN)) return;
        const ssize_t n = read(inputFd_, buffer, sizeof buffer);
        if (n > 0) {
            pendingBytes_.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            loseTerminal();  // 0 after input was reported, or EIO
            return;
        }
    }
}

void TerminalConsole::loseTerminal() {
    screenShown_ = false;  // nothing more is written to a terminal that is gone
    restoreTerminal();     // its modes, should the device still be there
    inputFd_ = -1;
    outputFd_ = -1;
    pendingBytes_.clear();
    shown_.reset();
    terminalLost_ = true;
    if (onTerminalLost) onTerminalLost();
}

void TerminalConsole::readViewport() {
    viewport_ = Viewport{};
    winsize size{};
    if (outputFd_ < 0 || ioctl(outputFd_, TIOCGWINSZ, &size) != 0) return;
    // A terminal that does not know its size (0) is taken as the screen's.
    if (size.ws_row > 0) viewport_.rows = size.ws_row;
    if (size.ws_col > 0) viewport_.columns = size.ws_col;
}

void TerminalConsole::terminalResized() {
    if (headless()) return;
    readViewport();
    if (!rawMode_) return;  // another program has the terminal; reclaiming redraws
    shown_.reset();
    present();
}

void TerminalConsole::decodePending(bool moreMayFollow) {
    if (pendingBytes_.empty()) return;
    for (KeyEvent& event : decodeKeys(pendingBytes_, moreMayFollow)) deliverKey(event);
}

void TerminalConsole::deliverKey(KeyEvent& event) {
    if (keyHook && keyHook(event)) return;
    waitingKeys_.push_back(std::move(event.characters));
}

bool TerminalConsole::waitForInput(int milliseconds) const {
    pollfd readable{inputFd_, POLLIN, 0};
    return poll(&readable, 1, milliseconds) > 0 && (readable.revents & POLLIN);
}

int TerminalConsole::keyboardDescriptor() const { return inputFd_; }

void TerminalConsole::releaseTerminal() {
    if (rawMode_ && screenShown_) {
        writeAll(handOverSequence + ("\x1b[" + std::to_string(screen_.cursorRow()) + ";" +
                                     std::to_string(screen_.cursorColumn()) + "H"));
        screenShown_ = false;  // the door's closing sequence is not for a borrowed terminal
    }
    restoreTerminal();
}

void TerminalConsole::reclaimTerminal() {
    if (headless() || rawMode_) return;
    enterRawMode();
    if (!rawMode_) {  // the terminal went away while the other program had it
        loseTerminal();
        return;
    }
    readViewport();
    shown_.reset();  // the other program drew over the screen
}

void TerminalConsole::detachTerminal() {
    restoreTerminal();
    inputFd_ = -1;
    outputFd_ = -1;
    pendingBytes_.clear();
    waitingKeys_.clear();
    shown_.reset();
}

}  // namespace tarquell
