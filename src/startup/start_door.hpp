#pragma once
// The door from its command line to the access check, and the one place
// where failures and endings are caught.

#include <string_view>

namespace tarquell {

struct DoorSession;

// Runs the whole door for one caller; returns the exit status for the BBS.
int runDoor(DoorSession& session, std::string_view commandLine);

}  // namespace tarquell
