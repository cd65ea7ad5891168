#pragma once
// What the console socket tells of this door: the node list's row, and the
// line that each viewer shows when the door ends.

#include <string>

#include "src/platform/console/viewer_protocol.hpp"

namespace tarquell {

struct DoorSession;

// The node, caller, security level, minutes left and time in the door as
// they stand now; `lineKind` is what the caller's line is ("local" for a
// local session, whatever it says). The process id and viewer count are
// the server's to fill in.
viewer_protocol::NodeSummary nodeSummary(DoorSession& session, const std::string& lineKind);

// How the door ended, for its viewers: the last report to the sysop (an
// error and its number, carrier lost, time limit, no input, the sysop's
// F10), else the check's outcome.
std::string endingText(const DoorSession& session, const std::string& lastReport);

}  // namespace tarquell
