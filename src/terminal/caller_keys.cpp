#include "src/terminal/caller_keys.hpp"

#include "src/door_session.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

long long callerClockMilliseconds(DoorSession& session) {
    // A steady count, not the local time of day: no conversion per byte.
    return session.platform.clock.steadyMilliseconds();
}

std::optional<char> nextCallerCharacter(DoorSession& session) {
    while (callerLineOpen(session)) {
        std::uint8_t byte = 0;
        if (!session.callerPendingInput.empty()) {
            byte = static_cast<std::uint8_t>(session.callerPendingInput.front());
            session.callerPendingInput.erase(0, 1);
        } else if (session.remoteChannel->inputWaiting()) {
            byte = session.remoteChannel->readCharacter();
        } else {
            break;
        }
        if (!session.callerSequences.passes(byte, callerClockMilliseconds(session))) continue;
        if (!session.callerUtf8) return static_cast<char>(byte);
        if (const std::optional<std::uint8_t> key = session.callerUtf8Keys.take(byte)) return static_cast<char>(*key);
    }
    return std::nullopt;
}

}  // namespace tarquell
