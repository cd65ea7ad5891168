#pragma once
// tarquell --list: one line per door running in the run folder.

#include <string>
#include <vector>

#include "src/platform/console/running_doors.hpp"

namespace tarquell {

// The heading and one row per door: node, process id, caller, security
// level, minutes left, the kind of line, time in the door, viewers; with
// `withUser`, each door's user first.
std::string nodeTable(const std::vector<RunningDoor>& doors, bool withUser = false);

// Prints the table for the doors of `userName` (empty: this user) on
// standard output, warnings on standard error; the exit status (0, or 1
// when the folder cannot be used). Root, naming no user and no
// TARQUELL_RUN_DIR, gets the doors of every user whose default run folder
// is found, each folder checked as its owner's.
int listNodes(const std::string& userName);

}  // namespace tarquell
