/*
 * Lets other terminals attach to a running door over a Unix socket: it mirrors the door's screen
 * to them and feeds their key presses back. One poll loop drives it: addWaitDescriptors and
 * wakeWithinMs prepare the wait, waitDescriptorsReady notes the answer and flushes output, and
 * takeKeys then accepts, reads, delivers and drops, in that order. present sends screen changes
 * between passes, and announceEnding closes the connections at the end. The methods share the
 * connections_ list and mostly only mark an entry as closing or dropped; dropClosed does the
 * erasing, so indexes and references hold during a pass.
 */
#include "src/platform/console/viewer_server.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "src/platform/console/key_decoder.hpp"
#include "src/platform/console/terminal_view.hpp"
#include "src/platform/direct_system_calls.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace vp = viewer_protocol;

namespace {

constexpr int listenBacklog = vp::maxViewers;
// One wait shared by all viewers at the ending, not a wait for each.
constexpr int endingWaitMs = 500;
// The bounds of the header's list.
constexpr std::size_t readChunk = 256;
// The point at which reading stops, not a hard size: a viewer holding 63 keys is still read once
// more, and that read may decode to many keys.
constexpr std::size_t keysHeldPerViewer = 64;
constexpr double viewerKeysPerSecond = 60;
constexpr double viewerKeysAtOnce = 64;
constexpr std::size_t floodBytesPerSecond = 64 * 1024;
constexpr int acceptsPerPass = 8;
constexpr auto sizeDeadline = std::chrono::seconds(2);
constexpr int maxWaitingConnections = 32;
constexpr auto acceptPause = std::chrono::seconds(1);
constexpr auto rateWindow = std::chrono::seconds(1);
// About one whole screen's frame (80 x 25 cells of 3 bytes and the runs).
constexpr std::size_t viewerPendingLimit = 8 * 1024;

// Whether this process itself is in the group. The effective group is compared on its own because
// getgroups need not list it.
bool inOwnGroups(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Looks a peer up in the account database, since the socket's credentials carry only its user and
// primary group. An unknown user or a failed lookup counts as not a member.
bool userInGroup(uid_t user, gid_t primaryGroup, gid_t group) {
    if (primaryGroup == group) return true;
    passwd entry{};
    passwd* found = nullptr;
    // The strings of entry point into this buffer, so it has to outlive the getgrouplist calls
    // that use pw_name.
    std::vector<char> buffer(16384);
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    if (entry.pw_gid == group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // With too little room getgrouplist returns -1 and sets count to the number needed: for a user
    // in 100 groups the first call fails, the list grows from 64 to 100, and the second call fills
    // it.
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return false;
    }
    // Only the first count entries were filled in. The rest are still 0, which is root's group, so
    // searching the whole vector could match a group the user is not in.
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

}  // namespace

// One attached socket. It starts unsized, becomes a viewer with its first SIZE frame, and leaves
// either through closing (its output goes first) or dropped (erased at the next dropClosed).
struct ViewerServer::Connection {
    // The view takes over the socket and has an empty viewport until the SIZE frame arrives. The
    // SIZE deadline and the first rate window both count from the moment of accept.
    Connection(OwnedDescriptor socket, std::chrono::steady_clock::time_point at)
        : view(std::move(socket), Viewport{}, viewOptions()), connectedAt(at), windowStart(at) {}
    static TerminalView::Options viewOptions() {
        TerminalView::Options options;
        options.encoder = vp::encodeScreenChanges;
        options.pendingLimit = viewerPendingLimit;
        return options;
    }
    int socket() const { return view.descriptor(); }

    TerminalView view;        // its own size, shown record and pending frames
    std::string input;        // frames read and not yet taken (at most a read's worth)
    std::deque<KeyEvent> keys;  // its key presses not yet delivered
    bool sized = false;       // it has said its size: a viewer
    bool closing = false;     // closed once its output has gone
    bool dropped = false;
    bool hungUp = false;      // poll saw it hang up while its keys were held
    std::chrono::steady_clock::time_point connectedAt;
    // Its incoming rate: bytes read since windowStart, and queued in the
    // socket at windowStart.
    std::chrono::steady_clock::time_point windowStart;
    std::size_t windowRead = 0;
    std::size_t windowQueuedAtStart = 0;

    // Governs both the polling for input and the read itself, so a viewer with too many held keys
    // is left alone in both places until deliverKeys has taken some.
    bool reading() const { return keys.size() < keysHeldPerViewer; }
};

// An unset or empty TARQUELL_ATTACH_GROUP leaves the group unset, so admission is then limited to
// the door's own user and root. An unknown group is an error rather than a silent fallback to
// that.
std::optional<ViewerServerSettings> ViewerServer::settingsForProcess(std::string& problem) {
    ViewerServerSettings settings;
    settings.user = effectiveUserId();
    settings.processId = thisProcessId();
    settings.folderPath = runFolderPath(std::getenv("TARQUELL_RUN_DIR"), settings.user);
    const char* groupName = std::getenv("TARQUELL_ATTACH_GROUP");
    if (groupName != nullptr && *groupName != '\0') {
        const group* found = getgrnam(groupName);
        if (found == nullptr) {
            problem = std::string("TARQUELL_ATTACH_GROUP: no group ") + groupName;
            return std::nullopt;
        }
        // open() hands the socket file to this group, and the kernel lets an unprivileged owner do
        // that only for a group it belongs to.
        if (!inOwnGroups(found->gr_gid)) {
            problem = std::string("TARQUELL_ATTACH_GROUP: the door's user is not in group ") + groupName;
            return std::nullopt;
        }
        settings.group = found->gr_gid;
    }
    return settings;
}

// The steps are ordered: bind under the temporary name, set group and mode, listen, and only then
// rename to the name viewers look for.
std::unique_ptr<ViewerServer> ViewerServer::open(const ViewerServerSettings& settings, std::string& problem) {
    RunFolderRules rules;
    rules.owner = settings.user;
    rules.group = settings.group;
    rules.createMissing = true;
    RunFolderResult opened = openRunFolder(settings.folderPath, rules);
    if (!opened.folder) {
        problem = opened.problem;
        return nullptr;
    }
    RunFolder folder = std::move(*opened.folder);
    const std::string socketName = std::to_string(settings.processId) + ".sock";
    const std::string temporaryName = std::to_string(settings.processId) + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string temporaryPath = folder.path + "/" + temporaryName;
    // Both names must fit with their closing NUL, hence >=. On Linux sun_path has 108 bytes: with
    // the name 4711.sock a folder path of 97 characters gives 97 + 1 + 9 = 107 and fits, while 98
    // is refused.
    if (temporaryPath.size() >= sizeof address.sun_path || folder.path.size() + 1 + socketName.size() >= sizeof address.sun_path) {
        problem = folder.path + ": too long a path for a socket";
        return nullptr;
    }
    std::memcpy(address.sun_path, temporaryPath.c_str(), temporaryPath.size() + 1);
    OwnedDescriptor listening(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listening.valid()) {
        problem = folder.path + ": socket: " + std::strerror(errno);
        return nullptr;
    }
    // From here on a stop signal or a crash removes both names.
    std::unique_ptr<ViewerServer> server(
        new ViewerServer(std::move(folder), std::move(listening), socketName, temporaryPath, settings));
    // Taken from the server because the local folder and listening have been moved from.
    const int dir = server->folder_.descriptor.get();
    const int listeningFd = server->listening_.get();
    // The message is built before unlinkat, which may overwrite errno. Returning also destroys the
    // server, and its destructor clears the emergency removal.
    const auto fail = [&](const char* step) {
        problem = server->folder_.path + ": " + step + ": " + std::strerror(errno);
        unlinkat(dir, temporaryName.c_str(), 0);
        return nullptr;
    };
    unlinkat(dir, temporaryName.c_str(), 0);  // left by a killed door of this process id
    // bind creates the socket file and fails with EADDRINUSE if the name exists, which is why the
    // unlink comes first.
    if (bind(listeningFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    // The group is changed before the mode: granting 0660 first would open the socket to whatever
    // group the file was created with. The uid of -1 leaves the owner as it is.
    if (settings.group) {
        if (fchownat(dir, temporaryName.c_str(), static_cast<uid_t>(-1), *settings.group, AT_SYMLINK_NOFOLLOW) != 0)
            return fail("chown");
    }
    // Connecting to a Unix socket needs write permission on its file, so 0600 keeps other users
    // out and 0660 lets the group in.
    if (fchmodat(dir, temporaryName.c_str(), settings.group ? 0660 : 0600, 0) != 0) return fail("chmod");
    if (listen(listeningFd, listenBacklog) != 0) return fail("listen");
    // The rename replaces an old socket of the same name in one step, and the listening socket
    // stays reachable through the file under its new name.
    if (renameInFolder(dir, temporaryName.c_str(), socketName.c_str()) != 0) return fail("rename");
    // A folder made before the group was set (0700) keeps the group out.
    struct stat status {};
    // 0050 is read and search permission for the group. A folder of mode 0750 has both bits and
    // passes; 0700 has neither and yields the notice. The server is still returned, as the owner
    // and root can attach.
    if (settings.group && fstat(dir, &status) == 0 && (status.st_mode & 0050) != 0050) {
        const group* named = getgrgid(*settings.group);
        const std::string name = named ? named->gr_name : std::to_string(*settings.group);
        server->notice_ = server->folder_.path + ": an older run folder without access for group " + name +
                          ", whose members cannot attach (chgrp " + name + " and chmod 750 it, or remove it)";
    }
    return server;
}

// Members are initialised in the order the header declares them, so socketPath_ can be built from
// folder_ and socketName_. It must use these members, as the parameters of that kind are already
// moved from.
ViewerServer::ViewerServer(RunFolder folder, OwnedDescriptor listening, std::string socketName,
                           std::string temporaryPath, const ViewerServerSettings& settings)
    : folder_(std::move(folder)),
      listening_(std::move(listening)),
      socketName_(std::move(socketName)),
      socketPath_(folder_.path + "/" + socketName_),
      temporaryPath_(std::move(temporaryPath)),
      settings_(settings) {
    setEmergencyUnlink(temporaryPath_.c_str(), socketPath_.c_str());
}

// The emergency removal stays set until the socket is gone: a stop signal
// in between finds the name removed already.
ViewerServer::~ViewerServer() {
    // Members are destroyed after this body, so the folder's descriptor is still open for the
    // unlink.
    unlinkat(folder_.descriptor.get(), socketName_.c_str(), 0);
    setEmergencyUnlink(nullptr);
}

// A viewer whose keys are held is not watched for input: the socket holds
// the rest back. One that hung up meanwhile is not watched at all (a hang-up
// is reported whatever is asked) until its keys have gone.
void ViewerServer::addWaitDescriptors(std::vector<pollfd>& watched) const {
    // During a pause the socket is left out because a waiting connection would keep it readable
    // and end every poll at once.
    if (settings_.now() >= acceptPausedUntil_) watched.push_back(pollfd{listening_.get(), POLLIN, 0});
    for (const auto& connection : connections_) {
        if (connection->hungUp && !connection->reading()) continue;
        const short events = static_cast<short>((connection->reading() ? POLLIN : 0) |
                                                (connection->view.wantsToWrite() ? POLLOUT : 0));
        watched.push_back(pollfd{connection->socket(), events, 0});
    }
}

// Collects the earliest of the pending deadlines. Keys held back only for want of console room set
// none, since no passage of time frees that room.
int ViewerServer::wakeWithinMs() const {
    const Clock::time_point now = settings_.now();
    std::optional<Clock::time_point> next;
    const auto earliest = [&](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
    if (now < acceptPausedUntil_) earliest(acceptPausedUntil_);
    bool keysHeld = false;
    for (const auto& connection : connections_) {
        if (!connection->sized && !connection->closing) earliest(connection->connectedAt + sizeDeadline);
        keysHeld = keysHeld || !connection->keys.empty();
    }
    if (keysHeld && keyAllowance_ < 1) {
        // The time until the allowance reaches one whole key: at 0.4 the missing 0.6 takes 0.6 /
        // 60 s, so 10 ms counted from allowanceTime_.
        const double seconds = (1 - keyAllowance_) / viewerKeysPerSecond;
        earliest(allowanceTime_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
    if (!next) return -1;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the poll would spin until the
    // deadline passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Neither accepts nor reads; it records what takeKeys will need. Output is flushed here, so a
// viewer merely having room again does not wake the door. The entries must be this server's own,
// since input on any of them makes the answer true.
bool ViewerServer::waitDescriptorsReady(std::span<const pollfd> polled) {
    bool forTheDoor = false;
    for (const pollfd& entry : polled) {
        if (entry.revents == 0) continue;
        if (entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) forTheDoor = true;
        if (entry.fd == listening_.get()) connectionsWaiting_ = true;
        for (auto& connection : connections_) {
            if (connection->socket() != entry.fd) continue;
            // Its held keys are still to be delivered. Once few enough remain, readFrom reads on
            // to the end of the socket and the connection is dropped there.
            if ((entry.revents & (POLLHUP | POLLERR)) && !connection->reading()) connection->hungUp = true;
            if (!(entry.revents & POLLOUT)) continue;
            connection->view.flush();
            if (connection->view.broken() || (connection->closing && !connection->view.wantsToWrite()))
                forTheDoor = true;  // to be dropped at the door's next look
        }
    }
    return forTheDoor;
}

// A connection that is closing no longer counts, so its place is free before its last frame has
// gone.
int ViewerServer::viewerCount() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->sized && !c->closing; }));
}

// The kernel supplies the peer's credentials as they were when it connected. The cheap comparisons
// come first, so the account database is consulted only for other users and only when a group is
// set.
bool ViewerServer::admitted(int socket) const {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    if (peer.uid == settings_.user || peer.uid == 0) return true;
    return settings_.group && userInGroup(peer.uid, peer.gid, *settings_.group);
}

// Counts by the same test that acceptWaiting searches with, so a count at the limit means that
// search finds an entry.
int ViewerServer::waitingForSize() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return !c->sized && !c->closing; }));
}

// Refused connections count towards the limit of a pass too, so a stream of them cannot keep the
// door in this loop. Interrupted or aborted accepts do not count.
void ViewerServer::acceptWaiting(Clock::time_point now) {
    for (int accepted = 0; accepted < acceptsPerPass;) {
        OwnedDescriptor socket(accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: the listening socket stays readable, so it rests a while.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil_ = now + acceptPause;
            return;  // none waiting (EAGAIN)
        }
        ++accepted;
        if (!admitted(socket.get())) continue;  // closed before a byte is sent
        // Connections that have not said their size yet (tarquell --list, a
        // viewer starting) are bounded: the one that has waited longest goes.
        if (waitingForSize() >= maxWaitingConnections) {
            // New connections are appended and erasing keeps the order, so the first match is the
            // one that has waited longest.
            const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                             [](const auto& c) { return !c->sized && !c->closing; });
            turnAway(**oldest, "the door has " + std::to_string(maxWaitingConnections) +
                                   " connections waiting to attach, the most it holds; try again");
        }
        auto connection = std::make_unique<Connection>(std::move(socket), now);
        // The summary goes out before the connection has said anything, so a client that only
        // wants to list doors need not send a SIZE. The process id and viewer count overwrite
        // whatever describe gave.
        vp::NodeSummary summary = describe ? describe() : vp::NodeSummary{};
        summary.processId = settings_.processId;
        summary.viewers = viewerCount();
        connection->view.send(vp::frame(vp::nodeKind, vp::encodeNodeSummary(summary)));
        connections_.push_back(std::move(connection));
    }
    connectionsWaiting_ = true;  // more may wait: the next pass takes them
}

// One read of at most readChunk while few of its keys wait; its frames
// become keys to deliver.
bool ViewerServer::readFrom(Connection& connection, Clock::time_point now) {
    // A full input buffer must not reach recv: asking for 0 bytes returns 0, which would be taken
    // for a hang-up.
    if (!connection.reading() || connection.input.size() >= readChunk) return true;
    char buffer[readChunk];
    ssize_t got;
    do got = recv(connection.socket(), buffer, readChunk - connection.input.size(), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;  // hung up, or the connection failed
    // What a closing connection still sends is read and thrown away, which keeps its hang-up
    // noticeable.
    if (connection.closing) return true;
    // The incoming rate: what was read and what waits in the socket, over a second.
    int queuedNow = 0;
    if (ioctl(connection.socket(), FIONREAD, &queuedNow) != 0 || queuedNow < 0) queuedNow = 0;
    const auto queued = static_cast<std::size_t>(queuedNow);
    connection.windowRead += static_cast<std::size_t>(got);
    // Read plus queued, less what was queued at the window's start, is what arrived in the window.
    // With 10000 bytes queued at the start, the viewer is turned away above 10000 + 65536 = 75536,
    // so an old backlog is not held against it.
    if (connection.windowRead + queued > connection.windowQueuedAtStart + floodBytesPerSecond) {
        turnAway(connection, "dropped: this viewer's keys arrive far faster than anyone types");
        return true;
    }
    if (now - connection.windowStart >= rateWindow) {
        connection.windowStart = now;
        connection.windowRead = 0;
        connection.windowQueuedAtStart = queued;
    }
    connection.input.append(buffer, static_cast<std::size_t>(got));
    std::vector<vp::Frame> frames;
    if (!vp::takeFrames(connection.input, vp::viewerFrameAllowed, frames)) return false;
    for (vp::Frame& frame : frames) {
        if (frame.kind == vp::sizeKind) {
            const auto size = vp::decodeSize(frame.payload);
            if (!size) return false;
            // The limit applies to a first SIZE only; a viewer already attached sends further ones
            // to change its size.
            if (!connection.sized && viewerCount() >= vp::maxViewers) {
                turnAway(connection, "the door has " + std::to_string(vp::maxViewers) +
                                         " viewers attached, the most it serves");
                return true;
            }
            connection.sized = true;
            connection.view.resize(*size);
            continue;
        }
        if (!connection.sized) return false;  // keys before it said its size: not a viewer
        for (KeyEvent& event : decodeKeys(frame.payload, false)) {
            event.fromViewer = true;
            connection.keys.push_back(std::move(event));
        }
    }
    return true;
}

// The viewers' keys within the rate bound and the console's room, one of
// each viewer's in turn.
void ViewerServer::deliverKeys(const std::function<void(KeyEvent&)>& deliver, std::size_t room, Clock::time_point now) {
    // The allowance refills with time and is capped: half a second adds 30 keys, and a long quiet
    // spell leaves 64 at most. max guards against a clock that steps back.
    const double seconds = std::chrono::duration<double>(now - allowanceTime_).count();
    keyAllowance_ = std::min(viewerKeysAtOnce, keyAllowance_ + std::max(0.0, seconds) * viewerKeysPerSecond);
    allowanceTime_ = now;
    // Each round delivers one key and starts the next search behind the viewer it came from. With
    // three keys from A and one from B, beginning at A, the order is A, B, A, A. A round that
    // finds no key ends the loop.
    for (bool any = true; any && room > 0 && keyAllowance_ >= 1;) {
        any = false;
        const std::size_t count = connections_.size();  // a key's handler may not add connections
        for (std::size_t k = 0; k < count && room > 0 && keyAllowance_ >= 1; ++k) {
            Connection& connection = *connections_[(nextTurn_ + k) % count];
            if (connection.keys.empty() || connection.closing || connection.dropped) continue;
            KeyEvent event = std::move(connection.keys.front());
            connection.keys.pop_front();
            keyAllowance_ -= 1;
            --room;
            any = true;
            nextTurn_ = (nextTurn_ + k + 1) % count;
            // Called after the bookkeeping is done, and followed by a fresh round that reads the
            // list's size again, so a handler may cause connections to be dropped.
            deliver(event);
            break;
        }
    }
}

// Runs after the reads of the pass, so a SIZE that came in just in time still counts. These
// connections get no message.
void ViewerServer::closeUnsized(Clock::time_point now) {
    for (auto& connection : connections_) {
        if (!connection->sized && !connection->closing && now - connection->connectedAt >= sizeDeadline)
            connection->dropped = true;
    }
}

// The reason is queued, not necessarily sent, so the connection stays until dropClosed sees its
// output gone. Keys not yet delivered are discarded.
void ViewerServer::turnAway(Connection& connection, const std::string& why) {
    connection.view.send(vp::frame(vp::busyKind, why));
    connection.closing = true;
    connection.keys.clear();
}

void ViewerServer::dropClosed() {
    std::erase_if(connections_, [](const auto& c) {
        return c->dropped || c->view.broken() || (c->closing && !c->view.wantsToWrite());
    });
}

void ViewerServer::takeKeys(const std::function<void(KeyEvent&)>& deliver, std::size_t room) {
    const Clock::time_point now = settings_.now();
    if (connectionsWaiting_ && now >= acceptPausedUntil_) {
        // Cleared before the call because acceptWaiting sets it again when it stops at its limit
        // with more perhaps waiting.
        connectionsWaiting_ = false;
        acceptWaiting(now);
    }
    const std::size_t count = connections_.size();
    for (std::size_t k = 0; k < count; ++k) {  // each in turn reads first
        Connection& connection = *connections_[(nextTurn_ + k) % count];
        if (!readFrom(connection, now)) connection.dropped = true;
    }
    closeUnsized(now);
    deliverKeys(deliver, room, now);
    dropClosed();
    // The list may have shrunk, so the turn is brought back into range; an empty list is skipped,
    // as a remainder by 0 is undefined.
    if (!connections_.empty()) nextTurn_ %= connections_.size();
}

void ViewerServer::present(const ScreenModel& screen) {
    for (auto& connection : connections_) {
        // Connections without a size, or closing, get no screen, but what is already queued for
        // them still moves on.
        if (connection->sized && !connection->closing) connection->view.present(screen);
        else connection->view.flush();
    }
    dropClosed();
}

void ViewerServer::announceEnding(const ScreenModel& screen, const vp::Ending& ending) {
    const std::string endFrame = vp::frame(vp::endKind, vp::encodeEnding(ending));
    for (auto& connection : connections_) {
        // The last screen has to be queued before the end frame and before closing is set, as
        // present() skips closing connections.
        if (connection->sized && !connection->closing) connection->view.present(screen);
        connection->view.send(endFrame);
        connection->closing = true;
    }
    // A moment for viewers to take it; one that does not (stopped, or its
    // socket full) is closed without it.
    using Clock = std::chrono::steady_clock;
    // Uses the real clock rather than settings_.now, because poll below sleeps in real time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(endingWaitMs);
    for (;;) {
        // Erasing happens only here, before the list is built, so waiting[i] and connections_[i]
        // stay the same connection through the loop below.
        dropClosed();
        std::vector<pollfd> waiting;
        for (const auto& connection : connections_) waiting.push_back(pollfd{connection->socket(), POLLOUT, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (waiting.empty() || left <= 0) break;
        if (poll(waiting.data(), waiting.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].revents & (POLLERR | POLLHUP | POLLNVAL)) connections_[i]->dropped = true;
            else if (waiting[i].revents & POLLOUT) connections_[i]->view.flush();
        }
    }
    connections_.clear();
}

}  // namespace tarquell
