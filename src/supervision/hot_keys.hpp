#pragma once
// The sysop's hot keys: noted by the keyboard hook when pressed, served at
// the next step boundary of the door's flow.

namespace tarquell {

struct DoorSession;
struct KeyEvent;

// Builds the key table (F2, F7 in remote mode only, F10, Alt-D only where
// the console is surely the sysop's, the six time keys) and makes noteHotKey
// the console's key hook, for as long as the session lives.
void setUpHotKeys(DoorSession& session);
// The keyboard hook: marks a matching enabled hot key pending and consumes
// the press. Function keys match on the scan code alone; defined keys on
// scan code and the whole shift state (Scroll Lock ignored).
bool noteHotKey(DoorSession& session, const KeyEvent& key);
// Runs the handlers of pending keys, lowest key number first, each as a
// nested call; nothing once the error trap has begun. A handler that fails
// leaves its key idle and the failure unwinds as it came.
void serveHotKeys(DoorSession& session);
// True while a key waits to be served: a waiting loop that has just read
// the keyboard looks again instead of sleeping.
bool hotKeyPending(const DoorSession& session);
// One step boundary of a waiting loop: takes what the sysop's keyboard has
// sent (the hook notes the hot keys), then serves them.
void pollAndServeHotKeys(DoorSession& session);

}  // namespace tarquell
