#pragma once
// The viewer's side of finding doors: the run folder's console sockets, each
// connected, its server checked and its NODE message read. Used by
// tarquell --list and tarquell --attach.
//
// The folder passes the same checks as the door's (run_folder.hpp), owned by
// the user whose doors are looked for; a server whose SO_PEERCRED user is not
// that owner is skipped. A socket that refuses the connection while its
// process no longer exists (kill gives ESRCH) was left by a killed door and
// is removed; nothing else is removed.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/console/viewer_protocol.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

struct RunningDoor {
    pid_t processId = 0;
    OwnedDescriptor socket;  // connected, the NODE message read
    std::optional<viewer_protocol::NodeSummary> summary;  // none: it did not answer in time
    std::string afterSummary;  // what followed NODE in the same read
    std::string user;          // whose door, where doors of several users are listed
};

struct DoorScan {
    std::vector<RunningDoor> doors;  // by process id
    std::string problem;             // the folder cannot be used; no doors
    bool folderMissing = false;      // no door has run there yet
    std::vector<std::string> warnings;  // sockets skipped, and why
};

// Every door in the folder at `folderPath` whose owner is `owner`; with
// `onlyProcess`, that process's door alone.
DoorScan scanRunningDoors(const std::string& folderPath, uid_t owner, std::optional<pid_t> onlyProcess = {});

// The folder of TARQUELL_RUN_DIR, else of `userName` (empty: the user
// running this), and that user; none with `problem` for an unknown user.
struct DoorOwner {
    std::string folderPath;
    uid_t owner = 0;
};
std::optional<DoorOwner> doorOwnerFor(const std::string& userName, std::string& problem);

// Whether TARQUELL_RUN_DIR names the one folder to look in.
bool runFolderNamed();
// The default run folders (runFolderPath without TARQUELL_RUN_DIR) of every
// user found in the system's temporary folder, by user id; `problem` names
// that folder when it cannot be read.
std::vector<DoorOwner> everyUsersRunFolders(std::string& problem);
// The name of `user`, or its number where it has none.
std::string userNameOf(uid_t user);

// Text from a door (code page 437) as UTF-8 for a terminal: control bytes
// become '?', so nothing from the socket can act on the terminal.
std::string printableText(std::string_view cp437);

}  // namespace tarquell
