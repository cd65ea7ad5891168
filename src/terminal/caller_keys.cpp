#include "src/terminal/caller_keys.hpp"

#include "src/door_session.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

long long callerClockMilliseconds(DoorSession& session) {
    const LocalTime now = session.platform.clock.now();
    const long long seconds = ((static_cast<long long>(now.dayNumber) * 24 + now.hour) * 60 + now.minute) * 60 + now.second;
    return seconds * 1000 + now.millisecond;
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
