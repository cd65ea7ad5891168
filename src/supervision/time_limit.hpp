#pragma once
// The caller's time limit: checked after every line of output, with
// countdown warnings in the last three minutes.

namespace tarquell {

struct DoorSession;

// Ends the door with "TIME LIMIT EXCEEDED!" once the clock is past sessionEnd.
void checkTimeExpired(DoorSession& session);
// Shows "** You have N minutes remaining! **" when fewer than 180 s remain
// and the minute figure differs from the one shown last.
void checkTimeWarning(DoorSession& session);
// The sysop's time keys: five minutes more or less.
void sysopAddTime(DoorSession& session);
void sysopRemoveTime(DoorSession& session);

}  // namespace tarquell
