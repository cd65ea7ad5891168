#pragma once
// The two checks that every remote write and input wait rely on.

namespace tarquell {

struct DoorSession;

// The waits to write. While one waits, the door goes on as at a prompt: the
// hot keys are served, a stop signal and the time limit end it, and output
// that has not moved for the idle limit (five minutes) ends it through the
// carrier ending: the caller stopped reading.
//
// Returns once the modem signals clear-to-send; at once in local mode, with
// no line open, and once writes may no longer wait (writesMayWait). It
// sleeps on the keyboard, stop signals and the modem bound, never on the
// caller's line.
void waitClearToSend(DoorSession& session);
// One pass of the wait for room in the caller's line: returns when the line
// may have room again, or at a key or a stop signal; callers try again.
void waitForRoom(DoorSession& session);
// Returns while the carrier is present (always in local mode); otherwise, or
// when a stop signal has arrived, runs the carrier ending and does not return.
void checkCarrier(DoorSession& session);
// Runs the carrier ending when a stop signal has arrived; returns otherwise.
// For the steps that have no wait, such as reading a file (whose reading a
// stop signal cuts short).
void endIfStopRequested(DoorSession& session);
// Both waits first send the burst composed for the caller (sendBurst).
// Blocks until a key or the caller's input may be waiting, or until the
// clock passes `deadline` (seconds since midnight; negative: no deadline).
void waitForInput(DoorSession& session, float deadline);
// Blocks until a key may be waiting or a stop signal comes; never on the
// caller's line, so that a wait which leaves the caller's bytes unread does
// not wake for them.
void waitForKeys(DoorSession& session);

}  // namespace tarquell
