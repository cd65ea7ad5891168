// The sysop's hot keys: which presses they are, how pending keys are served,
// and the time and return keys in whole door runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/line/line_checks.hpp"
#include "src/platform/console/key_decoder.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/output.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

using Events = std::vector<std::string>;
const Events closeFirst{"close", "mcr>0", "mcr<1"};

std::vector<KeyEvent> pressesOf(std::string bytes) { return decodeKeys(bytes, false); }

// Schedules what the sysop's terminal sends for a key, decoded as the console decodes it.
void sysopSends(FakeConsole& console, const std::string& bytes, double afterSeconds) {
    for (const KeyEvent& press : pressesOf(bytes)) console.press(press, afterSeconds);
}

// The number of the one pending key; 0 for none, -1 for several.
int pendingKey(const DoorSession& session) {
    int found = 0;
    for (const HotKey& key : session.hotKeys) {
        if (key.pending) found = found == 0 ? key.number : -1;
    }
    return found;
}

bool screenShows(const ScreenModel& screen, const std::string& text) {
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        if (screen.trimmedRowText(row).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string cellsText(const ScreenModel& screen, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(screen.cell(row, column).character);
    return text;
}

struct Remote {
    bool remote;
    bool shellKey;
};
constexpr Remote remote{true, true}, local{false, true}, remoteNoShellKey{true, false};

struct MatchCase {
    std::string name;
    std::vector<KeyEvent> presses;  // one press, as the console hands it to the hook
    Remote mode;
    int key;  // the hot key it makes pending; 0: none, the press goes to the ordinary read
};

KeyEvent press(int scanCode, std::uint8_t shiftState, std::string characters = std::string("\0?", 2)) {
    return KeyEvent{std::move(characters), static_cast<std::uint8_t>(scanCode), shiftState};
}

TEST(HotKeyMatching, FunctionKeysIgnoreModifiersAndDefinedKeysNeedTheirExactShiftState) {
    using namespace shift;
    constexpr std::uint8_t scrollLock = 16;
    const std::vector<MatchCase> cases = {
        // What the terminals send.
        {"F2, xterm and tmux", pressesOf("\x1bOQ"), remote, 2},
        {"F2, Linux console", pressesOf("\x1b[[B"), remote, 2},
        {"F2, rxvt", pressesOf("\x1b[12~"), remote, 2},
        {"Shift-F2", pressesOf("\x1b[1;2Q"), remote, 2},
        {"Ctrl-F2 in SS3 form", pressesOf("\x1bO5Q"), remote, 2},
        {"F10", pressesOf("\x1b[21~"), local, 10},
        {"Ctrl-F10", pressesOf("\x1b[21;5~"), remote, 10},
        {"F7", pressesOf("\x1b[18~"), remote, 7},
        {"Alt-F7", pressesOf("\x1b[18;3~"), remote, 7},
        {"F7 in local mode is no hot key", pressesOf("\x1b[18~"), local, 0},
        {"Alt-D", pressesOf("\x1b" "d"), local, 15},
        {"Alt-D where the console may be the caller's", pressesOf("\x1b" "d"), remoteNoShellKey, 0},
        {"Alt-Shift-D", pressesOf("\x1b" "D"), remote, 0},
        {"Alt-D as an 8-bit meta character: in UTF-8, the a with diaeresis it is in Latin-1",
         pressesOf("\xc3\xa4"), remote, 0},
        {"plain d", pressesOf("d"), remote, 0},
        {"Ctrl-D", pressesOf("\x04"), remote, 0},
        {"Up", pressesOf("\x1b[A"), local, 17},
        {"Up, application cursor keys", pressesOf("\x1bOA"), local, 17},
        {"Down", pressesOf("\x1b[B"), local, 18},
        {"Down, application cursor keys", pressesOf("\x1bOB"), remote, 18},
        {"keypad 8, application keypad", pressesOf("\x1bOx"), local, 21},
        {"keypad 2, application keypad", pressesOf("\x1bOr"), remote, 22},
        {"Ctrl-Up", pressesOf("\x1b[1;5A"), remote, 0},
        {"Shift-Down", pressesOf("\x1b[1;2B"), remote, 0},
        {"F8 reads as Esc", pressesOf("\x1b[19~"), remote, 0},
        {"Shift-F8", pressesOf("\x1b[19;2~"), remote, 0},
        // Shift and lock states a terminal cannot report, as a PC keyboard gives them.
        {"Shift-F10, right Shift", {press(68, rightShift)}, remote, 10},
        {"F2 with Caps Lock", {press(60, capsLock)}, remote, 2},
        {"Alt-D with Num Lock", {press(32, alt | numLock)}, remote, 16},
        {"Alt-D with Caps Lock", {press(32, alt | capsLock)}, remote, 0},
        {"Alt-D with Scroll Lock", {press(32, alt | scrollLock)}, remote, 15},
        {"Up with Num Lock", {press(72, extendedPrefix | numLock)}, remote, 19},
        {"Down with Num Lock", {press(80, extendedPrefix | numLock)}, remote, 20},
        {"Up with Caps Lock", {press(72, extendedPrefix | capsLock)}, remote, 0},
        {"keypad 8 with Num Lock types 8", {press(72, numLock, "8")}, remote, 0},
        {"keypad 2 with Caps Lock", {press(80, capsLock)}, remote, 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.presses.size(), 1u);
        FakePlatform fake;
        DoorSession s(fake.platform());
        s.localMode = !c.mode.remote;
        s.shellKeyAllowed = c.mode.shellKey;
        setUpHotKeys(s);
        EXPECT_EQ(noteHotKey(s, c.presses[0]), c.key != 0) << "a matched key is consumed, any other is not";
        EXPECT_EQ(pendingKey(s), c.key);
    }
}

// Handlers that write down when they run, for the serving order.
Events served;
bool pressMoreKeys = true;

void recordF2(DoorSession& s) {
    served.push_back("2{");
    if (pressMoreKeys) {
        pressMoreKeys = false;
        for (int i = 0; i < 3; ++i) noteHotKey(s, pressesOf("\x1bOQ")[0]);
        noteHotKey(s, pressesOf("\x1b[A")[0]);
        serveHotKeys(s);  // a step boundary inside the handler
    }
    served.push_back("2}");
}
void recordF10(DoorSession&) { served.push_back("10"); }
void recordUp(DoorSession&) { served.push_back("17"); }

class HotKeyServing : public DoorFixture {
protected:
    void SetUp() override {
        prepareSession(false);
        setUpHotKeys(session());
        for (HotKey& key : session().hotKeys) {
            if (key.number == 2) key.handler = recordF2;
            if (key.number == 10) key.handler = recordF10;
            if (key.number == 17) key.handler = recordUp;
        }
        served.clear();
        pressMoreKeys = true;
    }
};

TEST_F(HotKeyServing, PendingKeysRunInKeyNumberOrderNestedAndOnceMoreForPressesDuringTheirHandler) {
    noteHotKey(session(), pressesOf("\x1b[21~")[0]);
    noteHotKey(session(), pressesOf("\x1bOQ")[0]);
    serveHotKeys(session());
    // F2 before F10; inside F2, F10 and Up at its step boundary; F2's three
    // presses during its own handler run it once more, not three times.
    EXPECT_EQ(served, (Events{"2{", "10", "17", "2}", "2{", "2}"}));
    EXPECT_EQ(pendingKey(session()), 0);
    for (const HotKey& key : session().hotKeys) EXPECT_FALSE(key.held) << key.number;
}

TEST_F(HotKeyServing, NothingIsServedOnceTheErrorTrapHasBegun) {
    session().errorTrapped = true;
    noteHotKey(session(), pressesOf("\x1b[21~")[0]);
    serveHotKeys(session());
    EXPECT_TRUE(served.empty());
}

void printOtherText(DoorSession& s) {
    s.outText = "sysop";
    emitLine(s);
}

// A handler served inside the burst's clear-to-send wait prints through the
// same outText; its line joins the burst after the line being written.
TEST_F(HotKeyServing, AKeyServedInsideAClearToSendWaitAddsToTheBurstInOrder) {
    for (HotKey& key : session().hotKeys) {
        if (key.number == 2) key.handler = printOtherText;
    }
    fake.line.clearToSend = false;
    fake.line.setClearToSend(true, 5);
    sysopSends(fake.console, "\x1bOQ", 1);
    session().outText = "caller";
    emitYellow(session());
    emitLine(session());
    EXPECT_EQ(sentToCaller(), "\x1b[1;33;40mcaller\r\nsysop\r\n");
    EXPECT_EQ(row(1), "caller");
    EXPECT_EQ(row(2), "sysop");
    EXPECT_EQ(fake.line.writesWithoutClearToSend, 0);
}

// While lines are composed into a burst for the caller, the keyboard is
// looked at once, before the burst is written: a key pressed meanwhile is
// served then, its line after those composed before it.
TEST_F(HotKeyServing, AKeyPressedWhileABurstIsComposedIsServedBeforeItGoesAfterOneLook) {
    for (HotKey& key : session().hotKeys) {
        if (key.number == 2) key.handler = printOtherText;
    }
    sysopSends(fake.console, "\x1bOQ", 0);
    const int looksBefore = fake.console.keyboardLooks;
    for (const char* text : {"one", "two", "three"}) {
        session().outText = text;
        emitLine(session());
    }
    EXPECT_EQ(fake.console.keyboardLooks, looksBefore);
    EXPECT_EQ(fake.line.sent(), "");
    EXPECT_EQ(sentToCaller(), "one\r\ntwo\r\nthree\r\nsysop\r\n");
    EXPECT_EQ(fake.console.keyboardLooks, looksBefore + 1);
    EXPECT_EQ(row(4), "sysop");
}

TEST_F(HotKeyServing, TheClearToSendWaitSleepsWhileCallerBytesWaitUnread) {
    fake.line.clearToSend = false;
    fake.line.callerTypes("abc");
    fake.line.setClearToSend(true, 10);
    const long long before = fake.clock.milliseconds();
    waitClearToSend(session());  // spinning would throw WouldSpin
    EXPECT_EQ(fake.clock.milliseconds() - before, 10000);
    EXPECT_LE(fake.waiter.waits, 2);
}

TEST_F(HotKeyServing, AKeyWaitSleepsWhileCallerBytesWaitUnread) {
    fake.line.callerTypes("abc");
    fake.console.type("x", 5);
    const long long before = fake.clock.milliseconds();
    waitForKeys(session());
    EXPECT_EQ(fake.clock.milliseconds() - before, 5000);
    EXPECT_EQ(fake.console.readKey(), "x");
}

class HotKeyRun : public DoorFixture {};

TEST_F(HotKeyRun, UpAtTheContinuePromptAddsFiveMinutesAndDownTakesThemBack) {
    // Within the first second, while 998 minutes are left.
    sysopSends(fake.console, "\x1b[A", 0.3);
    fake.console.type("\r", 3);
    EXPECT_EQ(run("LOCAL"), 1);
    EXPECT_EQ(cellsText(screen(), 24, 76, 80), " 1003");
    EXPECT_FLOAT_EQ(session().sessionEnd - session().startTime, 59880 + 300);
    // The cursor went back to the prompt: the Enter ended its line there.
    EXPECT_EQ(row(18), "Press [ENTER] to continue...");
    EXPECT_EQ(screen().cursorRow(), 20);

    FakePlatform other;
    DoorSession s(other.platform());
    sysopSends(other.console, "\x1bOA", 0.3);
    sysopSends(other.console, "\x1bOB", 0.6);
    other.console.type("\r", 4);
    EXPECT_EQ(runDoor(s, "LOCAL"), 1);
    EXPECT_EQ(cellsText(other.console.screen(), 24, 76, 80), " 998 ");
    EXPECT_FLOAT_EQ(s.sessionEnd - s.startTime, 59880);
}

TEST_F(HotKeyRun, F10AtTheLocalPromptEndsThroughTheReturnEndingWithStatusOne) {
    sysopSends(fake.console, "\x1b[21~", 2);
    EXPECT_EQ(run("LOCAL"), 1);
    EXPECT_TRUE(screenShows(screen(), "Sysop has requested that you return to DOS"));
    EXPECT_TRUE(screenShows(screen(), std::string(closingLine)));
}

TEST_F(HotKeyRun, F10AtARefusedCallersPromptReportsTheRefusedStatus) {
    remoteCaller("LEVELS", "10\r\n20\r\n", {{15, "25"}});
    sysopSends(fake.console, "\x1b[21;5~", 5);
    EXPECT_EQ(run("door.cfg"), 25);
    const std::string sent = fake.line.sent();
    EXPECT_NE(sent.find("\x1b[0;1;41mSysop has requested that you return to \x1b[1;33;40mTarquell BBS\r\n"),
              std::string::npos);
    EXPECT_NE(sent.find(std::string(closingLine)), std::string::npos);
    EXPECT_EQ(fake.line.events, closeFirst);
}

// A modem that never raises clear-to-send holds the first write; the
// sysop's return key still ends the door, its lines sent without waiting.
TEST_F(HotKeyRun, F10EndsADoorWhoseModemHoldsClearToSendLow) {
    remoteCaller("LEVELS", "10\r\n20\r\n", {{15, "20"}});
    fake.line.clearToSend = false;
    sysopSends(fake.console, "\x1b[21~", 5);
    // The check runs ahead of the held burst: the caller has passed when the key comes.
    EXPECT_EQ(run("door.cfg"), 0);
    EXPECT_TRUE(screenShows(screen(), "Sysop has requested that you return to Tarquell BBS"));
    EXPECT_NE(fake.line.sent().find("Sysop has requested that you return to "), std::string::npos);
    EXPECT_EQ(fake.line.events, closeFirst);
}

}  // namespace
}  // namespace tarquell::testing
