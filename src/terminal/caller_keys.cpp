#include "src/terminal/caller_keys.hpp"

#include "src/door_session.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

std::optional<char> nextCallerCharacter(DoorSession& session) {
    while (callerLineOpen(session) && session.remoteChannel->inputWaiting()) {
        const std::uint8_t byte = session.remoteChannel->readCharacter();
        // A steady count, not the local time of day: no conversion per byte.
        const long long nowMs = session.platform.clock.steadyMilliseconds();
        if (session.callerSequences.passes(byte, nowMs)) return static_cast<char>(byte);
    }
    return std::nullopt;
}

}  // namespace tarquell
