#pragma once
// The sysop's console on a Linux terminal.
//
// The screen model is mirrored to the terminal's normal screen with ANSI
// sequences and UTF-8 (only what changed since the last present()), keys
// are read from the same terminal in raw mode and decoded into PC key
// events. Nothing is written before the first present(). When the console
// gives the terminal back (destructor, releaseTerminal, detachTerminal) it
// restores the saved modes, shows the cursor and leaves the last screen
// standing with the cursor below it; a fatal signal does the same through
// the emergency restore.
//
// Output goes through a TerminalView on a descriptor of the console's own,
// so that a terminal that stops reading never blocks the door: the owner's
// wait watches outputDescriptors() and calls outputReady(). Giving the
// terminal back waits at most 1 s for the last screen to go out, and every
// restore of the modes is immediate (TCSANOW).
//
// Without a terminal the console is headless: the screen lives in memory
// only, nothing is written and no keys arrive.
//
// The terminal may have any size: the renderer shows the screen at its top
// left, or its bottom rows cut at the right edge when the terminal is
// smaller. When the keyboard hangs up (poll reports POLLHUP or POLLERR, a
// read fails with EIO, or reads nothing after poll reported input) the
// terminal has gone away: the console turns headless, without writing to
// it, and says so through terminalLost() and onTerminalLost.

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <poll.h>
#include <termios.h>

#include "src/platform/console/console.hpp"
#include "src/platform/console/render.hpp"
#include "src/platform/console/terminal_view.hpp"
#include "src/platform/console/viewer_server.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

class TerminalConsole : public Console {
public:
    // Takes the terminal on `inputFd` into raw mode; headless when either
    // descriptor is negative or `inputFd` is not a terminal. The descriptors
    // stay owned by the caller.
    TerminalConsole(int inputFd, int outputFd);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Standard input and output when both are terminals, else headless.
    static std::unique_ptr<TerminalConsole> openForProcess();
    // Whether openForProcess found standard input a terminal (false for a
    // console made otherwise).
    bool standardInputIsTerminal() const { return standardInputIsTerminal_; }

    std::string readKey() override;
    void pollKeys() override;
    int keyboardDescriptor() const override;
    void present() override;
    void releaseTerminal() override;
    void reclaimTerminal() override;
    bool terminalLost() const override { return terminalLost_; }
    bool sysopPresent() const override;

    // Shows the screen to the viewers of `viewers` too and takes their keys
    // with the terminal's; null: none. The server stays owned by the caller.
    void serveViewers(ViewerServer* viewers) { viewers_ = viewers; }

    // Reads the terminal's size again and, while the console owns the
    // terminal, redraws the whole screen at once (after SIGWINCH).
    void terminalResized();
    Viewport viewport() const { return viewport_; }
    // Runs once when the terminal goes away.
    std::function<void()> onTerminalLost;

    // Gives the terminal back and goes on headless (standard input and output
    // turned out to be the caller's line).
    void detachTerminal();
    bool headless() const { return inputFd_ < 0; }

    // The terminal's output descriptor while output waits for it (POLLOUT),
    // for the owner's poll(); outputReady() takes the poll's answer.
    void addOutputDescriptors(std::vector<pollfd>& polled) const;
    void outputReady(std::span<const pollfd> polled);

private:
    void takeTerminal(int inputFd, int outputFd);
    void enterRawMode(bool savedModesCurrent);
    void restoreTerminal();
    void readAvailable();
    void decodePending(bool moreMayFollow);
    void deliverKey(KeyEvent& event);
    void presentLocally();
    bool waitForInput(int milliseconds) const;
    void openView();
    void readViewport();
    void loseTerminal();

    int inputFd_ = -1;
    int outputFd_ = -1;
    termios savedModes_{};
    bool standardInputIsTerminal_ = false;
    bool rawMode_ = false;    // the terminal's modes are ours, savedModes_ to restore
    bool screenShown_ = false;  // something was written since raw mode was entered
    // On the heap: a console without a terminal holds no view's screens.
    std::unique_ptr<TerminalView> view_;
    EmergencyRestore emergencyRestore_;
    Viewport viewport_;
    bool terminalLost_ = false;
    std::string pendingBytes_;
    std::list<std::string> waitingKeys_;  // not a deque, which takes 0.5 KB before the first key
    ViewerServer* viewers_ = nullptr;
};

}  // namespace tarquell
