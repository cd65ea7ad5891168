#pragma once
// One answer from the caller or the sysop, echoed on both sides, with
// ";"-separated type-ahead and a five-minute idle time-out.

namespace tarquell {

struct DoorSession;

// Prints outText as the prompt, reads an answer into session.answer. When
// the idle time runs out it ends the door instead of returning.
void readLine(DoorSession& session);

}  // namespace tarquell
