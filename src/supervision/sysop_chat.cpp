#include "src/supervision/sysop_chat.hpp"

#include <optional>
#include <string>

#include "src/common/door_clock.hpp"
#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/caller_keys.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

constexpr int wrapColumn = 72;
constexpr std::size_t longestWordCarried = 11;
constexpr float idleAllowanceAfterChat = 240;
constexpr char escape = 27;
constexpr char backspace = 8;
constexpr char rubOutKey = 127;  // what terminals send for Backspace
constexpr std::string_view resetColours = "\x1b[0m";
constexpr std::size_t callerColourEntry = 11;  // white on red
constexpr std::size_t sysopColourEntry = 8;    // bright blue

ScreenModel& localScreen(DoorSession& session) { return session.platform.console.screen(); }

void openChat(DoorSession& session) {
    session.chatWord.clear();
    session.chatColour.clear();
    session.chatTimeLeft = session.sessionEnd - secondsSinceMidnight(session);
    session.chatSavedText = session.outText;
    session.noLineEnd = false;
    session.outText.clear();
    emitLine(session);
    emitLine(session);
    session.outText = "Sysop CHAT active...";
    emitBrightGreen(session);
    emitLine(session);

    ScreenModel& screen = localScreen(session);
    screen.setColour(15, 0);
    screen.write("Sysop, press F8 to exit.");
    screen.lineEnd();
    emitLine(session);
    screen.setColour(14, 0);
    screen.moveCursor(screen.cursorRow(), 1);
    checkCarrier(session);
}

// The caller's screen scrolls at each of the chat's line ends, and a
// terminal fills the row it scrolls in with the background then set: with
// graphics the colours are reset first (not to black on black, which would
// band a light terminal), and the writer's colour comes again before the
// next character.
void resetBeforeLineEnd(DoorSession& session) {
    if (callerHasGraphics(session)) sendToCaller(session, resetColours);
}

// The chat's time is given back: the session ends as far after the closing
// as it ended after the opening.
void closeChat(DoorSession& session) {
    session.chatWord.clear();
    session.sessionEnd = secondsSinceMidnight(session) + session.chatTimeLeft;
    session.idleDeadline = secondsSinceMidnight(session) + idleAllowanceAfterChat;
    session.outText.clear();
    resetBeforeLineEnd(session);
    emitLine(session);
    session.answer.clear();
    session.outText = "Sysop CHAT Deactivated.  Press <ENTER> to continue...";
    emitBrightGreen(session);
    emitLine(session);
    emitLine(session);
    session.outText = session.chatSavedText;
    emitLine(session);
}

bool isRubOut(char c) { return c == backspace || c == rubOutKey; }

// One character off both screens and off the word being typed.
void rubOut(DoorSession& session) {
    localScreen(session).write(session.bsLocal);
    sendWhenClear(session, session.bsRemote);
    if (!session.chatWord.empty()) session.chatWord.pop_back();
}

void addToWord(DoorSession& session, char c) {
    session.chatWord += c;
    if (c == ' ') session.chatWord.clear();
}

// Past the wrap column a word of up to 11 characters is taken off the line
// and written again at the start of the next one, on both sides; a longer
// word stays and the line simply breaks after it.
void wrapLine(DoorSession& session) {
    ScreenModel& screen = localScreen(session);
    if (session.chatWord.size() <= longestWordCarried) {
        for (std::size_t i = 0; i < session.chatWord.size(); ++i) {
            screen.write(session.bsLocal);
            sendToCaller(session, session.bsRemote);
        }
    } else {
        session.chatWord.clear();
    }
    screen.lineEnd();
    screen.write(session.chatWord);
    resetBeforeLineEnd(session);
    sendToCaller(session, session.crText + session.lfText);
    if (!session.chatWord.empty()) sendToCaller(session, session.chatColour + session.chatWord);
    session.chatWord.clear();
}

void echo(DoorSession& session, char c) {
    const std::string character(1, c);
    ScreenModel& screen = localScreen(session);
    screen.write(character);
    if (c == '\r') resetBeforeLineEnd(session);
    sendWhenClear(session, character);
    waitClearToSend(session);
    if (c == '\r') {
        sendToCaller(session, session.lfText);
        session.chatWord.clear();
    }
    if (screen.cursorColumn() > wrapColumn) wrapLine(session);
}

// The caller's control characters other than backspace, DEL and CR would
// move the sysop's cursor (29) or make the two screens differ (TAB, FF).
void callerKey(DoorSession& session, char c) {
    if (isRubOut(c)) return rubOut(session);
    if (static_cast<unsigned char>(c) < ' ' && c != '\r') return;
    addToWord(session, c);
    emitWhiteOnRed(session);
    session.chatColour = session.ansiColors[callerColourEntry];
    echo(session, c);
}

void sysopKey(DoorSession& session, char c) {
    if (isRubOut(c)) return rubOut(session);
    addToWord(session, c);
    emitBrightBlue(session);
    session.chatColour = session.ansiColors[sysopColourEntry];
    echo(session, c);
}

// The caller's characters come first, one per pass; the keyboard is read
// only when the line has nothing waiting. Returns at the sysop's Esc (F8).
void chatLoop(DoorSession& session) {
    Console& console = session.platform.console;
    for (;;) {
        pollAndServeHotKeys(session);
        if (const std::optional<char> typed = nextCallerCharacter(session)) {
            callerKey(session, *typed);
            continue;
        }
        checkCarrier(session);
        // With the sysop's terminal gone nobody can end the chat: end it now.
        if (console.terminalLost()) return;
        const std::string key = console.readKey();
        if (key.empty()) {
            if (!hotKeyPending(session)) waitForInput(session, -1);
            continue;
        }
        // Extended keys that are not hot keys mean nothing in the chat.
        if (key.size() != 1) continue;
        if (key.front() == escape) return;
        sysopKey(session, key.front());
    }
}

}  // namespace

void sysopChat(DoorSession& session) {
    openChat(session);
    chatLoop(session);
    closeChat(session);
}

}  // namespace tarquell
