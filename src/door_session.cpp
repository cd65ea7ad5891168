/*
 * Fixes the clock's origin at the day the session is built.
 */
#include "src/door_session.hpp"

namespace tarquell {

DoorSession::DoorSession(const Platform& platform_) : platform(platform_) {
    clockOriginDay = platform.clock.now().dayNumber;
}

}  // namespace tarquell
