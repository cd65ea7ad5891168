#include "src/platform/console/terminal_console.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "src/platform/console/key_decoder.hpp"
#include "src/platform/signals.hpp"
#include "src/platform/terminal_modes.hpp"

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
// Viewers' keys are taken only while fewer keys than this wait to be read.
constexpr std::size_t waitingKeysForViewers = 64;
// How long the last screen may take to go out when the terminal is given
// back, and how long the terminal may take nothing meanwhile: a terminal
// that has stopped reading does not hold up a door told to stop.
constexpr std::chrono::milliseconds lastScreenWait{1000};
constexpr std::chrono::milliseconds lastScreenIdleWait{500};

}  // namespace

TerminalConsole::TerminalConsole(int inputFd, int outputFd) {
    if (inputFd < 0 || outputFd < 0 || tcgetattr(inputFd, &savedModes_) != 0) return;
    takeTerminal(inputFd, outputFd);
}

// The terminal's modes are in savedModes_ already.
void TerminalConsole::takeTerminal(int inputFd, int outputFd) {
    inputFd_ = inputFd;
    outputFd_ = outputFd;
    watchTerminalResizes();  // before the size is read: no resize goes unnoticed
    readViewport();
    openView();
    enterRawMode(true);
    if (!rawMode_) {  // a terminal that refuses raw mode is no console
        inputFd_ = outputFd_ = -1;
        view_.reset();
        readViewport();
    }
}

TerminalConsole::~TerminalConsole() { restoreTerminal(); }

// Standard input's modes, read once, also tell whether it is a terminal.
std::unique_ptr<TerminalConsole> TerminalConsole::openForProcess() {
    auto console = std::make_unique<TerminalConsole>(-1, -1);
    console->standardInputIsTerminal_ = tcgetattr(STDIN_FILENO, &console->savedModes_) == 0;
    if (console->standardInputIsTerminal_ && isatty(STDOUT_FILENO)) console->takeTerminal(STDIN_FILENO, STDOUT_FILENO);
    return console;
}

// The door's own non-blocking description of the terminal; where none can
// be opened, a copy of the inherited one, written only when it has room.
void TerminalConsole::openView() {
    TerminalView::Options options;
    OwnedDescriptor output = openOwnOutput(outputFd_);
    if (!output.valid()) {
        output = OwnedDescriptor(fcntl(outputFd_, F_DUPFD_CLOEXEC, 0));
        options.mayBlock = true;
    }
    view_ = std::make_unique<TerminalView>(std::move(output), viewport_, options);
}

// savedModesCurrent: the saved modes are the terminal's as just read, not
// from before another program had it.
void TerminalConsole::enterRawMode(bool savedModesCurrent) {
    termios raw = savedModes_;
    cfmakeraw(&raw);  // also turns output processing off
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    const int set = savedModesCurrent ? setTerminalModes(inputFd_, savedModes_, raw) : tcsetattr(inputFd_, TCSANOW, &raw);
    if (set != 0) return;
    rawMode_ = true;
    screenShown_ = false;
    // Prepared now: a signal handler may only use data already in place.
    TerminalRestore restore;
    restore.modesFd = inputFd_;
    restore.modes = savedModes_;
    if (view_ && !view_->broken()) {
        restore.outputFd = view_->descriptor();
        restore.bytes = restoreSequence;
        restore.length = sizeof restoreSequence - 1;
        restore.pollFirst = view_->mayBlock();
    }
    emergencyRestore_ = EmergencyRestore(restore);
}

void TerminalConsole::restoreTerminal() {
    if (!rawMode_) return;
    emergencyRestore_.release();
    if (view_) {
        if (screenShown_) view_->send(restoreSequence);
        view_->finish(lastScreenWait, lastScreenIdleWait);
        view_->discardPending();  // nothing old follows whatever uses the terminal next
    }
    tcsetattr(inputFd_, TCSANOW, &savedModes_);
    rawMode_ = false;
    screenShown_ = false;
}

void TerminalConsole::present() {
    presentLocally();
    if (viewers_) viewers_->present(screen_);
}

void TerminalConsole::presentLocally() {
    if (!rawMode_ || !view_) return;
    view_->present(screen_);
    if (!screenShown_) {
        view_->send(applicationKeypad);
        screenShown_ = true;
        emergencyRestore_.writeBytes(true);
    }
}

void TerminalConsole::addOutputDescriptors(std::vector<pollfd>& polled) const {
    if (view_ && view_->wantsToWrite()) polled.push_back(pollfd{view_->descriptor(), POLLOUT, 0});
}

void TerminalConsole::outputReady(std::span<const pollfd> polled) {
    if (!view_) return;
    for (const pollfd& entry : polled) {
        if (entry.fd == view_->descriptor() && entry.revents != 0) view_->flush();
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
    if (viewers_) {
        const std::size_t waiting = waitingKeys_.size();
        viewers_->takeKeys([this](KeyEvent& event) { deliverKey(event); },
                           waiting < waitingKeysForViewers ? waitingKeysForViewers - waiting : 0);
    }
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
    view_.reset();         // nothing more is written to a terminal that is gone
    screenShown_ = false;
    restoreTerminal();     // its modes, should the device still be there
    inputFd_ = -1;
    outputFd_ = -1;
    pendingBytes_.clear();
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
    if (view_) view_->resize(viewport_);
    if (!rawMode_) return;  // another program has the terminal; reclaiming redraws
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
    if (rawMode_ && screenShown_ && view_) {
        view_->send(handOverSequence + ("\x1b[" + std::to_string(screen_.cursorRow()) + ";" +
                                        std::to_string(screen_.cursorColumn()) + "H"));
        screenShown_ = false;  // the door's closing sequence is not for a borrowed terminal
    }
    restoreTerminal();
}

void TerminalConsole::reclaimTerminal() {
    if (headless() || rawMode_) return;
    enterRawMode(false);
    if (!rawMode_) {  // the terminal went away while the other program had it
        loseTerminal();
        return;
    }
    readViewport();
    if (view_) view_->resize(viewport_);  // the other program drew over the screen
}

void TerminalConsole::detachTerminal() {
    restoreTerminal();
    view_.reset();
    inputFd_ = -1;
    outputFd_ = -1;
    pendingBytes_.clear();
    waitingKeys_.clear();
}

}  // namespace tarquell
