#pragma once
// The sysop's hot keys: noted by the keyboard hook when pressed, served at
// the next step boundary of the door's flow.

namespace tarquell {

struct DoorSession;
struct KeyEvent;

// The keyboard hook: marks a matching enabled hot key pending and consumes
// the press. Function keys match on the scan code alone; defined keys on
// scan code and the whole shift state (Scroll Lock and Insert ignored).
bool noteHotKey(DoorSession& session, const KeyEvent& key);
// Runs the handlers of pending keys, each as a nested call; nothing once the
// error trap has begun.
void serveHotKeys(DoorSession& session);

}  // namespace tarquell
