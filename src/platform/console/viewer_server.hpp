#pragma once
// The door's side of the console socket: a listening Unix socket in the run
// folder and the viewers attached through it (protocol: viewer_protocol.hpp).
//
// The socket is <pid>.sock in the run folder: bound under a temporary name,
// listening, then renamed into place, so that no viewer meets it before it
// listens; removed when the server goes. Every descriptor is close-on-exec
// and non-blocking: the door never waits on a viewer. Only the door's user,
// root and members of the admitted group (SO_PEERCRED, checked at accept)
// get a byte; any other connection is closed at once.
//
// Each viewer is a TerminalView whose encoding is the protocol's SCREEN
// frames: its own size, its own record of what it shows, and the same rule
// as the local terminal for one that does not keep up (no more changes
// until it has taken the frame begun, then one whole redraw; at most about
// one screen's worth waits for it).

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "src/platform/console/console.hpp"
#include "src/platform/console/run_folder.hpp"
#include "src/platform/console/viewer_protocol.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

struct ViewerServerSettings {
    std::string folderPath;
    uid_t user = 0;
    std::optional<gid_t> group;  // TARQUELL_ATTACH_GROUP
    pid_t processId = 0;
};

class ViewerServer {
public:
    // The settings of this process: TARQUELL_RUN_DIR, TARQUELL_ATTACH_GROUP,
    // its user and process id; none, with `problem`, when the group is
    // unknown or does not hold the door's user.
    static std::optional<ViewerServerSettings> settingsForProcess(std::string& problem);
    // The socket served; none, with `problem` saying why, when the folder
    // fails its checks or the socket cannot be made.
    static std::unique_ptr<ViewerServer> open(const ViewerServerSettings& settings, std::string& problem);

    ~ViewerServer();  // closes every connection and removes the socket
    ViewerServer(const ViewerServer&) = delete;
    ViewerServer& operator=(const ViewerServer&) = delete;

    // The listening socket and every connection, for the door's one poll();
    // a connection with output waiting is watched for room too.
    void addWaitDescriptors(std::vector<pollfd>& watched) const;
    // Takes the poll's answer for those descriptors: sends what a viewer has
    // room for now, and says whether the door has something to look at (a
    // connection waiting, keys, a viewer gone).
    bool waitDescriptorsReady(std::span<const pollfd> polled);
    // Accepts who is waiting (once a poll has seen the listening socket
    // readable: no accept at every look for keys) and reads what each
    // connection sent: the key
    // presses of each KEYS message go to `deliver`, marked as a viewer's, in
    // the order they arrived. A connection that breaks the protocol or hangs
    // up is dropped.
    void takeKeys(const std::function<void(KeyEvent&)>& deliver);
    // Sends each viewer what changed on its part of `screen`.
    void present(const ScreenModel& screen);
    // Sends each viewer the last screen and the ending, waits at most a
    // moment for them to take it, and closes every connection.
    void announceEnding(const ScreenModel& screen, const viewer_protocol::Ending& ending);

    int viewerCount() const;
    const std::string& socketPath() const { return socketPath_; }
    // What a NODE message says of the door (the viewer count is filled in).
    std::function<viewer_protocol::NodeSummary()> describe;

private:
    struct Connection;
    ViewerServer(RunFolder folder, OwnedDescriptor listening, std::string socketName, std::string temporaryPath,
                 const ViewerServerSettings& settings);
    void acceptWaiting();
    bool admitted(int socket) const;
    // False when the connection is to be dropped.
    bool readFrom(Connection& connection, const std::function<void(KeyEvent&)>& deliver);
    void dropClosed();
    // Tells a connection that the door serves no more viewers and closes it.
    void turnAway(Connection& connection);

    RunFolder folder_;
    OwnedDescriptor listening_;
    std::string socketName_;
    std::string socketPath_;
    std::string temporaryPath_;  // the name it is bound under before it listens
    ViewerServerSettings settings_;
    std::vector<std::unique_ptr<Connection>> connections_;
    bool connectionsWaiting_ = false;  // the last poll saw the listening socket readable
};

}  // namespace tarquell
