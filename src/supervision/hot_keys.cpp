#include "src/supervision/hot_keys.hpp"

#include <algorithm>

#include "src/door_session.hpp"
#include "src/supervision/return_to_bbs.hpp"
#include "src/supervision/sysop_chat.hpp"
#include "src/supervision/sysop_shell.hpp"
#include "src/supervision/time_limit.hpp"
#include "src/supervision/user_status.hpp"

namespace tarquell {

namespace {

constexpr int lastFunctionKey = 10;
constexpr std::uint8_t eitherShift = shift::leftShift | shift::rightShift;
constexpr std::uint8_t scrollLock = 16;  // ignored by the matching rule

// F1 is scan code 59, F10 is 68.
constexpr std::uint8_t functionKeyScanCode(int number) { return static_cast<std::uint8_t>(58 + number); }

struct KeyDefinition {
    int number;
    std::uint8_t shiftState;
    std::uint8_t scanCode;
};
constexpr std::uint8_t altD = 32, up = 72, down = 80;
constexpr KeyDefinition definedKeys[] = {
    {15, shift::alt, altD},
    {16, shift::alt | shift::numLock, altD},
    {17, shift::extendedPrefix, up},
    {18, shift::extendedPrefix, down},
    {19, shift::extendedPrefix | shift::numLock, up},
    {20, shift::extendedPrefix | shift::numLock, down},
    {21, 0, up},    // the keypad's 8 with Num Lock off
    {22, 0, down},  // the keypad's 2 with Num Lock off
};

// The table entry for a key number, made when first named; the table stays
// in key-number order.
HotKey& hotKey(DoorSession& session, int number) {
    auto& keys = session.hotKeys;
    auto at = std::lower_bound(keys.begin(), keys.end(), number,
                               [](const HotKey& key, int n) { return key.number < n; });
    if (at == keys.end() || at->number != number) {
        HotKey key;
        key.number = number;
        if (number <= lastFunctionKey) key.scanCode = functionKeyScanCode(number);
        at = keys.insert(at, key);
    }
    return *at;
}

void enable(DoorSession& session, std::initializer_list<int> numbers, bool on = true) {
    for (int number : numbers) hotKey(session, number).enabled = on;
}

void attach(DoorSession& session, std::initializer_list<int> numbers, Handler handler) {
    for (int number : numbers) hotKey(session, number).handler = handler;
}

// A press's shift state as the definitions hold it: either Shift key as
// both, Scroll Lock left out.
std::uint8_t definitionShiftState(std::uint8_t pressed) {
    pressed &= static_cast<std::uint8_t>(~scrollLock);
    return (pressed & eitherShift) != 0 ? pressed | eitherShift : pressed;
}

bool matches(const HotKey& key, const KeyEvent& press) {
    if (key.scanCode != press.scanCode) return false;
    if (key.number <= lastFunctionKey) return true;
    return key.shiftState == definitionShiftState(press.shiftState);
}

// The shell is a hot key at the door's own terminal only: a viewer's sysop
// has a shell already, and the door does not own the viewer's terminal.
bool takesPressFrom(const HotKey& key, const KeyEvent& press) { return !press.fromViewer || key.handler != sysopShell; }

bool servable(const HotKey& key) { return key.enabled && key.pending && !key.held && key.handler != nullptr; }

// Runs one key's handler, again at once for each press noted meanwhile.
void serve(DoorSession& session, std::size_t index) {
    do {
        HotKey& key = session.hotKeys[index];
        key.pending = false;
        key.held = true;
        struct Release {
            DoorSession& session;
            std::size_t index;
            ~Release() { session.hotKeys[index].held = false; }
        } release{session, index};
        key.handler(session);
    } while (!session.errorTrapped && servable(session.hotKeys[index]));
}

}  // namespace

void setUpHotKeys(DoorSession& session) {
    session.hotKeys.clear();
    for (const KeyDefinition& definition : definedKeys) {
        HotKey& key = hotKey(session, definition.number);
        key.shiftState = definition.shiftState;
        key.scanCode = definition.scanCode;
    }
    // Alt-D gives a shell on this machine: only for a console that is surely the sysop's.
    enable(session, {15, 16}, session.shellKeyAllowed);
    enable(session, {2, 7});
    if (session.localMode) enable(session, {7}, false);
    enable(session, {10, 17, 18, 19, 20, 21, 22});
    attach(session, {17, 19, 21}, sysopAddTime);
    attach(session, {18, 20, 22}, sysopRemoveTime);
    attach(session, {15, 16}, sysopShell);
    attach(session, {10}, returnToBbs);
    attach(session, {7}, sysopChat);
    attach(session, {2}, showUserStatus);
    // F8 reads as ESC: the key decoder gives it that text (see Console::readKey).
    session.platform.console.keyHook = [&session](const KeyEvent& press) { return noteHotKey(session, press); };
}

bool noteHotKey(DoorSession& session, const KeyEvent& press) {
    for (HotKey& key : session.hotKeys) {
        if (key.enabled && matches(key, press) && takesPressFrom(key, press)) {
            key.pending = true;
            return true;
        }
    }
    return false;
}

void serveHotKeys(DoorSession& session) {
    for (;;) {
        if (session.errorTrapped) return;
        const auto& keys = session.hotKeys;
        const auto next = std::find_if(keys.begin(), keys.end(), servable);
        if (next == keys.end()) return;
        serve(session, static_cast<std::size_t>(next - keys.begin()));
    }
}

bool hotKeyPending(const DoorSession& session) {
    return !session.errorTrapped && std::any_of(session.hotKeys.begin(), session.hotKeys.end(), servable);
}

void pollAndServeHotKeys(DoorSession& session) {
    session.platform.console.pollKeys();
    serveHotKeys(session);
}

}  // namespace tarquell
