#pragma once
// The caller's keys from the line, as the line input and the chat read them.

#include <optional>

namespace tarquell {

struct DoorSession;

// The next byte the caller typed, with the escape sequences of the caller's
// terminal (arrow and function keys) taken off whole; none when no caller's
// line is open or nothing else waits on it.
std::optional<char> nextCallerCharacter(DoorSession& session);

}  // namespace tarquell
