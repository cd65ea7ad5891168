#pragma once
// The sysop's console: the in-memory screen plus the local keyboard.
//
// The door draws only on screen(); present() shows what changed on the
// sysop's terminal (called before every wait and at the end). pollKeys()
// and readKey() never wait. Key presses that the key hook consumes never
// reach readKey().

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "src/platform/console/screen_model.hpp"

namespace tarquell {

// Shift and lock state of a key press, as the PC keyboard reports it.
namespace shift {
inline constexpr std::uint8_t rightShift = 1;
inline constexpr std::uint8_t leftShift = 2;
inline constexpr std::uint8_t ctrl = 4;
inline constexpr std::uint8_t alt = 8;
inline constexpr std::uint8_t numLock = 32;
inline constexpr std::uint8_t capsLock = 64;
inline constexpr std::uint8_t extendedPrefix = 128;  // the separate cursor keys
}  // namespace shift

// One key press. `characters` is what the ordinary keyboard read returns for
// it: one character, or 0 followed by the extended code for a special key.
struct KeyEvent {
    std::string characters;
    std::uint8_t scanCode = 0;    // the physical key (F2 is 60 with or without Shift)
    std::uint8_t shiftState = 0;  // bits of namespace shift
    bool fromViewer = false;      // an attached viewer's key, not the door's own terminal's
    bool operator==(const KeyEvent&) const = default;
};

class Console {
public:
    virtual ~Console() = default;

    ScreenModel& screen() { return screen_; }
    const ScreenModel& screen() const { return screen_; }

    // The next key of the ordinary keyboard read: "" when none is waiting,
    // else one character or "\0" + extended code. F8 without Shift, Ctrl or
    // Alt reads as ESC (27).
    virtual std::string readKey() = 0;
    // Takes whatever the sysop's terminal has sent, runs keyHook on each
    // press and keeps the others, in order, for readKey(). Every waiting
    // loop calls it in each pass, so that hot keys are noticed there too.
    virtual void pollKeys() = 0;
    // A descriptor that becomes readable when keys arrive; -1 without keyboard.
    virtual int keyboardDescriptor() const = 0;
    // True once the sysop's terminal has gone away (hung up, closed) while
    // the door ran; the console is headless from then on.
    virtual bool terminalLost() const { return false; }
    // True while a sysop can still press a key: the door's own terminal, or
    // an attached viewer. A wait for the sysop's key ends once it is false.
    virtual bool sysopPresent() const { return !terminalLost(); }
    // Shows the screen's changes on the sysop's terminal, if there is one.
    virtual void present() = 0;
    // Hands the terminal to another program (restored modes) and takes it back.
    virtual void releaseTerminal() = 0;
    virtual void reclaimTerminal() = 0;

    // Sees every key press first; returns true to consume it.
    std::function<bool(const KeyEvent&)> keyHook;

    // One line for a sysop who does not watch the local screen: what went
    // wrong, or why the door ended. Where it goes (if anywhere) is up to
    // reportSink, which the program sets up.
    void reportToSysop(std::string_view line) {
        if (reportSink) reportSink(line);
    }
    std::function<void(std::string_view)> reportSink;
    // One line for the same sysop on how the door took what it was given,
    // which says nothing of how the door ended; noteSink likewise.
    void noteToSysop(std::string_view line) {
        if (noteSink) noteSink(line);
    }
    std::function<void(std::string_view)> noteSink;

protected:
    ScreenModel screen_;
};

}  // namespace tarquell
