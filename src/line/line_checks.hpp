#pragma once
// The two checks that every remote write and input wait rely on.

namespace tarquell {

struct DoorSession;

// Returns once the modem signals clear-to-send; at once in local mode, with
// no line open, once the error trap has begun and once the sysop's return
// key has begun. Hot keys are served while it waits, which sleeps on the
// keyboard, stop signals and the modem bound, never on the caller's line.
void waitClearToSend(DoorSession& session);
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
