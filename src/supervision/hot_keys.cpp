#include "src/supervision/hot_keys.hpp"

#include "src/door_session.hpp"

namespace tarquell {

namespace {

constexpr int lastFunctionKey = 10;
constexpr std::uint8_t eitherShift = shift::leftShift | shift::rightShift;

// Key definitions hold both Shift bits, so either Shift key matches them.
std::uint8_t definitionShiftState(std::uint8_t pressed) {
    return (pressed & eitherShift) != 0 ? pressed | eitherShift : pressed;
}

bool matches(const HotKey& key, const KeyEvent& press) {
    if (key.scanCode != press.scanCode) return false;
    if (key.number <= lastFunctionKey) return true;
    return key.shiftState == definitionShiftState(press.shiftState);
}

}  // namespace

bool noteHotKey(DoorSession& session, const KeyEvent& press) {
    for (HotKey& key : session.hotKeys) {
        if (key.enabled && matches(key, press)) {
            key.pending = true;
            return true;
        }
    }
    return false;
}

void serveHotKeys(DoorSession& session) {
    if (session.errorTrapped) return;
    for (bool served = true; served;) {
        served = false;
        for (std::size_t i = 0; i < session.hotKeys.size(); ++i) {
            HotKey& key = session.hotKeys[i];
            if (!key.enabled || !key.pending || key.held || key.handler == nullptr) continue;
            key.pending = false;
            key.held = true;
            struct Release {
                HotKey& key;
                ~Release() { key.held = false; }
            } release{key};
            key.handler(session);
            served = true;
        }
        if (session.errorTrapped) return;
    }
}

}  // namespace tarquell
