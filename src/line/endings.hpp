#pragma once
// What every ending of the door shares: closing while keeping the modem's
// connection for the BBS, and the exit status.

namespace tarquell {

struct DoorSession;

// close-first: close, then set DTR on what the close left in the modem
// control register. snapshot-first: read the register while the channel is
// open, close, then write that value back with DTR set.
enum class CloseOrder { closeFirst, snapshotFirst };

void closeKeepingLine(DoorSession& session, CloseOrder order);
// Ends the door. The status follows the access check: 0 once it has passed
// the caller, the refused status once it has refused, 1 before it decided.
[[noreturn]] void endDoor(DoorSession& session);
// Ends the door with the low 8 bits of code, or 1 where those are 0 (a
// refused caller must never look passed to the BBS).
[[noreturn]] void endDoorWithStatus(DoorSession& session, int code);
int refusedStatusFor(int level);
// The exit status that the access check's outcome so far calls for.
int exitStatusFor(const DoorSession& session);

// The last steps of the return key and of the error trap: an empty line
// counted as the page's first, the closing line in bright white, the close
// in the given order, the end.
[[noreturn]] void endWithClosingLine(DoorSession& session, CloseOrder order);

// The two endings of the access check.
[[noreturn]] void passedEnding(DoorSession& session);
[[noreturn]] void deniedEnding(DoorSession& session);

}  // namespace tarquell
