/*
 * Runs a TerminalConsole on a pseudo-terminal and checks the modes it sets, the bytes it writes
 * and the keys it hands out. The console holds the slave side; the test plays keyboard and window
 * on the master. Typed bytes travel from master to slave to readKey(), while drawing stays in the
 * console's screen model until it is presented and then read back with output(). Since output()
 * uses up what it returns, the order of its calls decides which bytes a check sees. Tests where
 * the console might block or end the process run in a forked child that reports by exit status.
 */
#include "src/platform/console/terminal_console.hpp"

#include <gtest/gtest.h>

#include "src/platform/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarquell {
namespace {

using namespace std::string_literals;

// Attributes reset, then cursor home. Tests compare only this prefix, as the rest depends on the
// screen's contents.
constexpr std::string_view fullRedrawStart = "\x1b[0m\x1b[H";
// What the destructor leaves behind: attributes reset, cursor visible, keypad back to numeric,
// then row 25 cleared with the cursor at its start.
constexpr std::string_view restoreSequence = "\x1b[0m\x1b[?25h\x1b>\x1b[25;1H\x1b[2K";

// A pseudo-terminal: the console gets the slave for input and output, the
// test types on and reads from the master.
class PseudoTerminal {
public:
    // On failure slave_ stays -1, which available() reports and the fixture turns into a skip.
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, where
    // closing the master would send the test a SIGHUP.
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        // No echo in the modes to restore either, so that typed keys never
        // show up in the console's output.
        termios modes{};
        if (slave_ >= 0 && tcgetattr(slave_, &modes) == 0) {
            modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(slave_, TCSANOW, &modes);
        }
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        hangUp();
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool available() const { return slave_ >= 0; }
    // The number is only lent: tests read the modes through it after the console is destroyed, so
    // the console must not close it.
    int slave() const { return slave_; }

    // The terminal's window goes away: its slave side is hung up.
    void hangUp() {
        if (master_ >= 0) close(master_);
        // Keeps the destructor, which calls hangUp() again, from closing a descriptor number that
        // may be in use elsewhere by then.
        master_ = -1;
    }
    // Changes the size seen on the slave side only; the tests call terminalResized() themselves to
    // tell the console.
    void setSize(int rows, int columns) const {
        const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    }

    void type(std::string_view keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Everything the console wrote, up to a marker the test writes after it
    // on the slave, so that "nothing" needs no timing.
    std::string output() const {
        // The marker follows the console's bytes through the same terminal, so once it arrives
        // everything written earlier has arrived too.
        const std::string marker = "\x01end\x01";
        EXPECT_EQ(write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
        std::string bytes;
        // Checks the collected bytes and not the last read, because the marker can be split over
        // two reads.
        while (!std::string_view(bytes).ends_with(marker)) {
            pollfd readable{master_, POLLIN, 0};
            if (poll(&readable, 1, 5000) <= 0) {
                ADD_FAILURE() << "the terminal output stopped";
                return bytes;
            }
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes.substr(0, bytes.size() - marker.size());
    }

    termios modes() const {
        termios modes{};
        EXPECT_EQ(tcgetattr(slave_, &modes), 0);
        return modes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Compares field by field, since the bytes of two termios structures may differ in padding.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The next key, waiting for the typed bytes to cross the pseudo-terminal.
std::string nextKey(TerminalConsole& console) {
    // At most 50 waits of 100 ms, so about 5 seconds before the empty string says that no key
    // came.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string key = console.readKey();
        if (!key.empty()) return key;
        pollfd readable{console.keyboardDescriptor(), POLLIN, 0};
        poll(&readable, 1, 100);
    }
    return "";
}

class TerminalConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can use the slave without
        // checking it.
        if (!terminal.available()) GTEST_SKIP() << "no pseudo-terminal available";
    }
    PseudoTerminal terminal;
};

TEST_F(TerminalConsoleTest, RawModeIsEnteredAndRestored) {
    const termios before = terminal.modes();
    {
        // The inner scope destroys the console, so that the checks after it see what the
        // destructor restored.
        TerminalConsole console(terminal.slave(), terminal.slave());
        const termios raw = terminal.modes();
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(raw.c_oflag & OPOST);
        EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
        // With VMIN and VTIME both 0 a read returns at once even when nothing was typed, so
        // readKey() cannot block.
        EXPECT_EQ(raw.c_cc[VMIN], 0);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
        EXPECT_EQ(terminal.output(), "") << "nothing is written before the first present()";
        console.present();
        const std::string shown = terminal.output();
        EXPECT_EQ(shown.substr(0, fullRedrawStart.size()), fullRedrawStart);
        EXPECT_NE(shown.find("\x1b="), std::string::npos) << "application keypad mode";
    }
    EXPECT_TRUE(sameModes(terminal.modes(), before));
    EXPECT_EQ(terminal.output(), restoreSequence);
}

TEST_F(TerminalConsoleTest, TypedKeysReachReadKey) {
    TerminalConsole console(terminal.slave(), terminal.slave());
    // F2, a, DEL and cursor up in one write, which the console has to take apart. Extended keys
    // come out as NUL and the scan code as a character: F2 is 60, '<', and cursor up is 72, 'H'.
    // DEL becomes a backspace.
    terminal.type("\x1bOQ" "a\x7f\x1b[A");
    EXPECT_EQ(nextKey(console), "\0<"s);
    EXPECT_EQ(nextKey(console), "a");
    EXPECT_EQ(nextKey(console), "\b");
    EXPECT_EQ(nextKey(console), "\0H"s);
    EXPECT_EQ(console.readKey(), "");
}

TEST_F(TerminalConsoleTest, LoneEscIsReadAsEsc) {
    TerminalConsole console(terminal.slave(), terminal.slave());
    // ESC also begins the function key sequences, so the console must settle that nothing follows
    // before handing it out; nextKey() repeats the read meanwhile.
    terminal.type("\x1b");
    EXPECT_EQ(nextKey(console), "\x1b");
    terminal.type("\x1b[21~");  // F10 after it is still a sequence
    EXPECT_EQ(nextKey(console), "\0D"s);
}

TEST_F(TerminalConsoleTest, ConsumedKeysNeverReachReadKey) {
    TerminalConsole console(terminal.slave(), terminal.slave());
    std::vector<KeyEvent> seen;
    // Returning true consumes the key. F10 is scan code 68, 'D', so the hook sees three events
    // while readKey() hands out only x and y.
    console.keyHook = [&](const KeyEvent& event) {
        seen.push_back(event);
        return event.scanCode == 68;  // F10
    };
    terminal.type("x\x1b[21~y");
    EXPECT_EQ(nextKey(console), "x");
    EXPECT_EQ(nextKey(console), "y");
    EXPECT_EQ(console.readKey(), "");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (KeyEvent{"\0D"s, 68, 0}));
}

TEST_F(TerminalConsoleTest, PresentWritesOnlyChanges) {
    TerminalConsole console(terminal.slave(), terminal.slave());
    console.present();
    EXPECT_FALSE(terminal.output().empty());
    console.present();
    EXPECT_EQ(terminal.output(), "");
    console.screen().write("Hi");
    console.present();
    // Only the two changed cells are sent, after a cursor position and a colour, with no full
    // redraw.
    EXPECT_EQ(terminal.output(), "\x1b[1;1H\x1b[0;37;40mHi");
}

TEST_F(TerminalConsoleTest, ReleasedTerminalIsRestoredAndRedrawnWhenReclaimed) {
    const termios before = terminal.modes();
    TerminalConsole console(terminal.slave(), terminal.slave());
    console.screen().write("menu");
    console.present();
    // Discards the first redraw, so that the next output() holds only what the release writes.
    terminal.output();

    console.releaseTerminal();
    EXPECT_TRUE(sameModes(terminal.modes(), before));
    // After "menu" from column 1 the cursor stands in column 5. Unlike the destructor's sequence,
    // this one does not clear row 25.
    EXPECT_EQ(terminal.output(), "\x1b[0m\x1b[?25h\x1b>\x1b[1;5H") << "the other program starts at the door's cursor";
    console.releaseTerminal();
    EXPECT_EQ(terminal.output(), "") << "restored only once";

    console.reclaimTerminal();
    EXPECT_FALSE(terminal.modes().c_lflag & ICANON);
    console.present();
    const std::string redrawn = terminal.output();
    // A full redraw is needed because the other program may have changed anything on the terminal;
    // the contents come from the screen model.
    EXPECT_EQ(redrawn.substr(0, fullRedrawStart.size()), fullRedrawStart);
    EXPECT_NE(redrawn.find("menu"), std::string::npos);
}

TEST_F(TerminalConsoleTest, DetachedConsoleRestoresSilentlyAndGoesHeadless) {
    const termios before = terminal.modes();
    TerminalConsole console(terminal.slave(), terminal.slave());
    // Restores the modes but writes nothing, not even the restore sequence that a release sends.
    console.detachTerminal();
    EXPECT_TRUE(sameModes(terminal.modes(), before));
    terminal.type("k");
    console.screen().write("kept in memory");
    console.present();
    EXPECT_EQ(console.readKey(), "");
    EXPECT_EQ(console.keyboardDescriptor(), -1);
    EXPECT_EQ(console.screen().trimmedRowText(1), "kept in memory");
    EXPECT_EQ(terminal.output(), "") << "nothing reaches what turned out to be the caller's line";
}

TEST_F(TerminalConsoleTest, TheTerminalsSizeIsReadAndAResizeRedrawsAtOnce) {
    // Set before the console exists, because the constructor reads the size.
    terminal.setSize(20, 60);
    TerminalConsole console(terminal.slave(), terminal.slave());
    EXPECT_EQ(console.viewport(), (Viewport{20, 60}));
    console.screen().moveCursor(25, 1);
    console.screen().write("status bar");
    console.present();
    const std::string small = terminal.output();
    // The screen's row 25 on the terminal's row 20, and nothing below it.
    EXPECT_NE(small.find("\x1b[20;1H"), std::string::npos);
    EXPECT_NE(small.find("status bar"), std::string::npos);
    EXPECT_EQ(small.find("\x1b[21;"), std::string::npos);

    terminal.setSize(30, 100);
    console.terminalResized();
    EXPECT_EQ(console.viewport(), (Viewport{30, 100}));
    const std::string large = terminal.output();
    EXPECT_EQ(large.substr(0, fullRedrawStart.size()), fullRedrawStart) << "redrawn without a present()";
    EXPECT_NE(large.find("\x1b[25;1H"), std::string::npos);
    EXPECT_NE(large.find("status bar"), std::string::npos);

    console.releaseTerminal();
    // Discards the release sequence, so that the check below sees only what the resize would draw.
    terminal.output();
    terminal.setSize(25, 80);
    console.terminalResized();
    EXPECT_EQ(terminal.output(), "") << "nothing drawn over another program";
    console.reclaimTerminal();
    // The size set while the terminal was released is taken over on reclaiming it.
    EXPECT_EQ(console.viewport(), (Viewport{25, 80}));
}

TEST_F(TerminalConsoleTest, AHungUpTerminalTurnsTheConsoleHeadlessOnce) {
    TerminalConsole console(terminal.slave(), terminal.slave());
    int losses = 0;
    console.onTerminalLost = [&] { ++losses; };
    console.present();
    // On an idle terminal a read gives no bytes and that must not count as a loss, hence this
    // check before the hang-up.
    EXPECT_EQ(console.readKey(), "");
    EXPECT_FALSE(console.terminalLost()) << "an empty read is not a hang-up";

    terminal.hangUp();
    EXPECT_EQ(console.readKey(), "");
    EXPECT_TRUE(console.terminalLost());
    EXPECT_TRUE(console.headless());
    EXPECT_EQ(console.keyboardDescriptor(), -1);
    console.screen().write("kept in memory");
    // These calls would use the lost terminal again; the loss must still be reported only once.
    // From here on only the screen model can be checked, as the master is closed.
    console.present();
    console.pollKeys();
    console.reclaimTerminal();
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(console.screen().trimmedRowText(1), "kept in memory");
}

TEST_F(TerminalConsoleTest, ATerminalGoneWhileReleasedIsLostWhenReclaimed) {
    TerminalConsole console(terminal.slave(), terminal.slave());
    console.releaseTerminal();
    terminal.hangUp();
    // No key was read and nothing presented since the hang-up, so reclaiming has to find the loss
    // itself.
    console.reclaimTerminal();
    EXPECT_TRUE(console.terminalLost());
    EXPECT_EQ(console.keyboardDescriptor(), -1);
}

// Runs body in a forked child (a console that blocked would hang the test
// run otherwise: SIGKILL after 10 s ends it); its exit status is the result.
int exitStatusOfChild(const std::function<int()>& body) {
    const pid_t child = fork();
    // _exit skips the exit handlers and buffers copied from the parent. A failed EXPECT in the
    // child would not reach the parent, so body reports through its return value.
    if (child == 0) _exit(body());
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        // 1000 waits of 10 ms. The loop goes on after the kill until waitpid has collected the
        // child.
        if (waited == 1000) kill(child, SIGKILL);
        usleep(10'000);
    }
    // A child ended by a signal gives 128 plus its number, 137 for SIGKILL, which cannot be
    // mistaken for the small codes that the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Screens that differ everywhere, so that each present() writes kilobytes.
void presentManyScreens(TerminalConsole& console, int count) {
    for (int i = 0; i < count; ++i) {
        console.screen().clearRegion();
        // The letter depends on screen and row, so a row changes with each screen: row 1 is 'b' on
        // the first and 'c' on the second. With 79 characters the line ends before column 80.
        for (int row = 1; row <= ScreenModel::rows; ++row) console.screen().write(std::string(79, 'a' + (i + row) % 26) + "\r");
        console.present();
    }
}

TEST_F(TerminalConsoleTest, ATerminalThatNeverReadsBlocksNothingAndGetsItsModesBack) {
    const termios before = terminal.modes();
    EXPECT_EQ(exitStatusOfChild([&] {
        {
            TerminalConsole console(terminal.slave(), terminal.slave());
            presentManyScreens(console, 200);  // far more than the terminal's buffer holds
            // The modes must come back although the output queue is full; a change that first
            // waits for the output to drain would hang here.
            console.releaseTerminal();
            if (!sameModes(terminal.modes(), before)) return 2;
            console.reclaimTerminal();
            presentManyScreens(console, 50);
        }
        // Checked after the inner scope, so the destructor too must have restored the modes with
        // output still unread. The codes 2, 3 and 4 tell which step failed.
        if (!sameModes(terminal.modes(), before)) return 3;
        // The inherited description stays blocking: the BBS's shell shares it.
        return (fcntl(terminal.slave(), F_GETFL) & O_NONBLOCK) ? 4 : 0;
    }), 0);
}

TEST_F(TerminalConsoleTest, ASecondStopSignalRestoresATerminalThatNeverReads) {
    const termios before = terminal.modes();
    EXPECT_EQ(exitStatusOfChild([&] {
        installSignalHandlers();
        setSecondStopStatus(7);
        TerminalConsole console(terminal.slave(), terminal.slave());
        presentManyScreens(console, 200);
        // Two different stop signals, with the terminal still full. Status 7 comes from
        // setSecondStopStatus(); 2 would mean that both raise() calls returned.
        raise(SIGTERM);
        raise(SIGHUP);
        return 2;  // still running
    }), 7);
    // The child worked on the same pseudo-terminal, so the parent can see here whether its modes
    // were restored.
    EXPECT_TRUE(sameModes(terminal.modes(), before));
}

TEST(TerminalConsole, HeadlessConsoleHasNoKeysAndNoDescriptor) {
    TerminalConsole console(-1, -1);
    EXPECT_TRUE(console.headless());
    console.present();
    EXPECT_EQ(console.readKey(), "");
    EXPECT_EQ(console.keyboardDescriptor(), -1);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Valid descriptors that are no terminal make the console headless just as -1 does.
    TerminalConsole notATerminal(pipeEnds[0], pipeEnds[1]);
    EXPECT_TRUE(notATerminal.headless());
    EXPECT_EQ(notATerminal.keyboardDescriptor(), -1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

}  // namespace
}  // namespace tarquell
