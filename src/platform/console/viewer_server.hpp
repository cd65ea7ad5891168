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
//
// Bounds, so that no viewer can grow the door or hold up the caller:
// - a viewer's socket is read (256 bytes at a time) only while fewer than
//   64 of its keys wait in the door; the socket holds the rest back, so a
//   paste or a held key is slowed, not lost. Viewers take turns.
// - viewer keys reach the door at most 60 a second, 64 at once, and only
//   while the console has room for them (takeKeys' `room`).
// - a viewer whose keys arrive at more than 64 KB a second (read and still
//   queued in its socket) is dropped.
// - at most 8 connections are accepted per pass; a connection that has
//   hung up is dropped in the pass that finds it so.
// - a connection that has not sent its SIZE within 2 s is closed; at most
//   32 wait for their SIZE at once (the longest waiting one is turned away
//   with a message of its own when another arrives).
// - when accept fails for want of descriptors (EMFILE, ENFILE, ENOBUFS,
//   ENOMEM), the listening socket is not watched for 1 s.

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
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
    // The time of the server's bounds; a test sets its own.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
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
    // How long the door's poll may sleep before the server needs a look (a
    // SIZE deadline, the end of a pause in accepting, keys waiting for the
    // rate bound); -1: no limit.
    int wakeWithinMs() const;
    // Accepts who is waiting (once a poll has seen the listening socket
    // readable: no accept at every look for keys) and reads what each
    // connection sent: the key presses of each KEYS message go to
    // `deliver`, marked as a viewer's, in the order each viewer sent them,
    // at most `room` of them. A connection that breaks the protocol or hangs
    // up is dropped.
    void takeKeys(const std::function<void(KeyEvent&)>& deliver, std::size_t room = SIZE_MAX);
    // Sends each viewer what changed on its part of `screen`.
    void present(const ScreenModel& screen);
    // Sends each viewer the last screen and the ending, waits at most a
    // moment for them to take it, and closes every connection.
    void announceEnding(const ScreenModel& screen, const viewer_protocol::Ending& ending);

    int viewerCount() const;
    // A line for the sysop about the folder (TARQUELL_ATTACH_GROUP set and
    // the folder not open to the group); "" when there is nothing to say.
    const std::string& notice() const { return notice_; }
    const std::string& socketPath() const { return socketPath_; }
    // What a NODE message says of the door (the viewer count is filled in).
    std::function<viewer_protocol::NodeSummary()> describe;

private:
    struct Connection;
    ViewerServer(RunFolder folder, OwnedDescriptor listening, std::string socketName, std::string temporaryPath,
                 const ViewerServerSettings& settings);
    using Clock = std::chrono::steady_clock;
    void acceptWaiting(Clock::time_point now);
    bool admitted(int socket) const;
    // False when the connection is to be dropped.
    bool readFrom(Connection& connection, Clock::time_point now);
    void deliverKeys(const std::function<void(KeyEvent&)>& deliver, std::size_t room, Clock::time_point now);
    void closeUnsized(Clock::time_point now);
    void dropClosed();
    int waitingForSize() const;
    // Tells a connection why the door takes it no further and closes it.
    void turnAway(Connection& connection, const std::string& why);

    RunFolder folder_;
    OwnedDescriptor listening_;
    std::string socketName_;
    std::string socketPath_;
    std::string temporaryPath_;  // the name it is bound under before it listens
    ViewerServerSettings settings_;
    std::vector<std::unique_ptr<Connection>> connections_;
    bool connectionsWaiting_ = false;  // the last poll saw the listening socket readable
    Clock::time_point acceptPausedUntil_{};  // out of descriptors: the listening socket rests
    double keyAllowance_ = 0;                // keys viewers may deliver now (the rate bound)
    Clock::time_point allowanceTime_{};
    std::string notice_;
    std::size_t nextTurn_ = 0;  // the connection whose keys go first at the next delivery
};

}  // namespace tarquell
