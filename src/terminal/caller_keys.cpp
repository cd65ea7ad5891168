#include "src/terminal/caller_keys.hpp"

#include "src/door_session.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

long long millisecondsNow(DoorSession& session) {
    const LocalTime now = session.platform.clock.now();
    const long long seconds = ((static_cast<long long>(now.dayNumber) * 24 + now.hour) * 60 + now.minute) * 60 + now.second;
    return seconds * 1000 + now.millisecond;
}

}  // namespace

std::optional<char> nextCallerCharacter(DoorSession& session) {
    while (callerLineOpen(session) && session.remoteChannel->inputWaiting()) {
        const std::uint8_t byte = session.remoteChannel->readCharacter();
        if (session.callerSequences.passes(byte, millisecondsNow(session))) return static_cast<char>(byte);
    }
    return std::nullopt;
}

}  // namespace tarquell
