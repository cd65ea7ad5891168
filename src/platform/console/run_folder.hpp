#pragma once
// The folder of console sockets: one per user, shared by the doors that user
// runs and the viewers that attach to them (as a terminal multiplexer keeps
// its sockets).
//
// Its path is $TARQUELL_RUN_DIR when set, else /tmp/tarquell-UID. It is
// opened without following a symbolic link (O_DIRECTORY | O_NOFOLLOW, then
// fstat) and used only when it is a folder owned by the expected user with
// no access for others and no write access for its group; read and search
// access for the group only where the rules admit one. The folder, not the
// socket, keeps other users out.

#include <sys/types.h>

#include <optional>
#include <string>

#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

struct RunFolderRules {
    uid_t owner = 0;
    // The door's admitted group: group access only with the folder in it.
    std::optional<gid_t> group;
    // A viewer cannot know the door's group: it accepts read and search
    // access for whatever group the folder has (it reached the folder).
    bool anyGroupMayRead = false;
    // The door makes a missing folder (mode 0700, or 0750 in its group).
    bool createMissing = false;
};

struct RunFolder {
    OwnedDescriptor descriptor;  // close-on-exec
    std::string path;
};

// The folder, or `problem` saying in a few words why it cannot be used.
struct RunFolderResult {
    std::optional<RunFolder> folder;
    std::string problem;
    bool missing = false;  // no such folder: no door has run there
};

// $TARQUELL_RUN_DIR (runDirSetting, when not empty), else /tmp/tarquell-UID.
std::string runFolderPath(const char* runDirSetting, uid_t uid);

// Opens the folder at `path` and checks it by `rules`; never changes an
// existing folder.
RunFolderResult openRunFolder(const std::string& path, const RunFolderRules& rules);

}  // namespace tarquell
