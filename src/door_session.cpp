#include "src/door_session.hpp"

#include "src/door_error.hpp"

namespace tarquell {

DoorSession::DoorSession(const Platform& platform_) : platform(platform_) {
    // A clock that cannot be read here fails again at start-up's first
    // reading, where the door's error handling reports it: nothing here may throw.
    try {
        clockOriginDay = platform.clock.now().dayNumber;
    } catch (const DoorError&) {
    }
}

}  // namespace tarquell
