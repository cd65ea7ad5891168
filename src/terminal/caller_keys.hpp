#pragma once
// The caller's keys from the line, as the line input and the chat read them.

#include <optional>

namespace tarquell {

struct DoorSession;

// The next key the caller typed, with the escape sequences of the caller's
// terminal (arrow and function keys) taken off whole; none when no caller's
// line is open or nothing else waits on it. What the charset probe read
// comes first. A UTF-8 caller's character is one key, its code page 437
// byte, none where the code page lacks it.
std::optional<char> nextCallerCharacter(DoorSession& session);

// The door's clock in milliseconds, for the timing of the caller's bytes.
long long callerClockMilliseconds(DoorSession& session);

}  // namespace tarquell
