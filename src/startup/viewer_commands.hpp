#pragma once
// tarquell --list and tarquell --attach, which run no door: they reach the
// doors running on this machine through their console sockets.

#include <optional>

namespace tarquell {

// The exit status when the command line is one of them:
//   --list [--user NAME]
//   --attach [NODE | pid:N] [--user NAME]
// none when it is not (a door run).
std::optional<int> runViewerCommand(int argc, char** argv);

}  // namespace tarquell
