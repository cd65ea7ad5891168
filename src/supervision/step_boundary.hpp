#pragma once
// A step boundary inside a handler or a waiting loop: whatever the sysop's
// terminal has sent is read, so that hot keys pressed meanwhile are noticed,
// and the pending ones are served.

#include "src/door_session.hpp"
#include "src/supervision/hot_keys.hpp"

namespace tarquell {

inline void atStepBoundary(DoorSession& session) {
    session.platform.console.pollKeys();
    serveHotKeys(session);
}

}  // namespace tarquell
