#include "src/platform/console/viewer_server.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "src/platform/console/key_decoder.hpp"
#include "src/platform/console/terminal_view.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace vp = viewer_protocol;

namespace {

constexpr int listenBacklog = vp::maxViewers;
constexpr int endingWaitMs = 500;
constexpr std::size_t readChunk = 4096;
constexpr int maxWaitingConnections = 64;
// About one whole screen's frame (80 x 25 cells of 3 bytes and the runs).
constexpr std::size_t viewerPendingLimit = 8 * 1024;

bool inOwnGroups(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

bool userInGroup(uid_t user, gid_t primaryGroup, gid_t group) {
    if (primaryGroup == group) return true;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    if (entry.pw_gid == group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

}  // namespace

struct ViewerServer::Connection {
    explicit Connection(OwnedDescriptor socket) : view(std::move(socket), Viewport{}, viewOptions()) {}
    static TerminalView::Options viewOptions() {
        TerminalView::Options options;
        options.encoder = vp::encodeScreenChanges;
        options.pendingLimit = viewerPendingLimit;
        return options;
    }
    int socket() const { return view.descriptor(); }

    TerminalView view;        // its own size, shown record and pending frames
    std::string input;        // the start of a frame still arriving
    bool sized = false;       // it has said its size: a viewer
    bool closing = false;     // closed once its output has gone
    bool dropped = false;
};

std::optional<ViewerServerSettings> ViewerServer::settingsForProcess(std::string& problem) {
    ViewerServerSettings settings;
    settings.user = geteuid();
    settings.processId = getpid();
    settings.folderPath = runFolderPath(std::getenv("TARQUELL_RUN_DIR"), settings.user);
    const char* groupName = std::getenv("TARQUELL_ATTACH_GROUP");
    if (groupName != nullptr && *groupName != '\0') {
        const group* found = getgrnam(groupName);
        if (found == nullptr) {
            problem = std::string("TARQUELL_ATTACH_GROUP: no group ") + groupName;
            return std::nullopt;
        }
        if (!inOwnGroups(found->gr_gid)) {
            problem = std::string("TARQUELL_ATTACH_GROUP: the door's user is not in group ") + groupName;
            return std::nullopt;
        }
        settings.group = found->gr_gid;
    }
    return settings;
}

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
    const int dir = server->folder_.descriptor.get();
    const int listeningFd = server->listening_.get();
    const auto fail = [&](const char* step) {
        problem = server->folder_.path + ": " + step + ": " + std::strerror(errno);
        unlinkat(dir, temporaryName.c_str(), 0);
        return nullptr;
    };
    unlinkat(dir, temporaryName.c_str(), 0);  // left by a killed door of this process id
    if (bind(listeningFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    if (settings.group) {
        if (fchownat(dir, temporaryName.c_str(), static_cast<uid_t>(-1), *settings.group, AT_SYMLINK_NOFOLLOW) != 0)
            return fail("chown");
    }
    if (fchmodat(dir, temporaryName.c_str(), settings.group ? 0660 : 0600, 0) != 0) return fail("chmod");
    if (listen(listeningFd, listenBacklog) != 0) return fail("listen");
    if (renameat(dir, temporaryName.c_str(), dir, socketName.c_str()) != 0) return fail("rename");
    return server;
}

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
    unlinkat(folder_.descriptor.get(), socketName_.c_str(), 0);
    setEmergencyUnlink(nullptr);
}

void ViewerServer::addWaitDescriptors(std::vector<pollfd>& watched) const {
    watched.push_back(pollfd{listening_.get(), POLLIN, 0});
    for (const auto& connection : connections_) {
        const short events = static_cast<short>(POLLIN | (connection->view.wantsToWrite() ? POLLOUT : 0));
        watched.push_back(pollfd{connection->socket(), events, 0});
    }
}

bool ViewerServer::waitDescriptorsReady(std::span<const pollfd> polled) {
    bool forTheDoor = false;
    for (const pollfd& entry : polled) {
        if (entry.revents == 0) continue;
        if (entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) forTheDoor = true;
        if (entry.fd == listening_.get()) connectionsWaiting_ = true;
        if (!(entry.revents & POLLOUT)) continue;
        for (auto& connection : connections_) {
            if (connection->socket() != entry.fd) continue;
            connection->view.flush();
            if (connection->view.broken() || (connection->closing && !connection->view.wantsToWrite()))
                forTheDoor = true;  // to be dropped at the door's next look
        }
    }
    return forTheDoor;
}

int ViewerServer::viewerCount() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->sized && !c->closing; }));
}

bool ViewerServer::admitted(int socket) const {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    if (peer.uid == settings_.user || peer.uid == 0) return true;
    return settings_.group && userInGroup(peer.uid, peer.gid, *settings_.group);
}

void ViewerServer::acceptWaiting() {
    for (;;) {
        OwnedDescriptor socket(accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting (EAGAIN), or out of descriptors: the next wait tries again
        }
        if (!admitted(socket.get())) continue;  // closed before a byte is sent
        auto connection = std::make_unique<Connection>(std::move(socket));
        vp::NodeSummary summary = describe ? describe() : vp::NodeSummary{};
        summary.processId = settings_.processId;
        summary.viewers = viewerCount();
        connection->view.send(vp::frame(vp::nodeKind, vp::encodeNodeSummary(summary)));
        // Connections that have not said their size yet (tarquell --list, a
        // viewer starting) are bounded too.
        if (static_cast<int>(connections_.size()) - viewerCount() >= maxWaitingConnections) turnAway(*connection);
        connections_.push_back(std::move(connection));
    }
}

bool ViewerServer::readFrom(Connection& connection, const std::function<void(KeyEvent&)>& deliver) {
    char buffer[readChunk];
    for (;;) {
        const ssize_t got = recv(connection.socket(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) return false;  // hung up, or the connection failed
        if (connection.closing) continue;
        connection.input.append(buffer, static_cast<std::size_t>(got));
        std::vector<vp::Frame> frames;
        if (!vp::takeFrames(connection.input, vp::viewerFrameAllowed, frames)) return false;
        for (vp::Frame& frame : frames) {
            if (frame.kind == vp::sizeKind) {
                const auto size = vp::decodeSize(frame.payload);
                if (!size) return false;
                if (!connection.sized && viewerCount() >= vp::maxViewers) {
                    turnAway(connection);
                    return true;
                }
                connection.sized = true;
                connection.view.resize(*size);
                continue;
            }
            if (!connection.sized) return false;  // keys before it said its size: not a viewer
            for (KeyEvent& event : decodeKeys(frame.payload, false)) {
                event.fromViewer = true;
                deliver(event);
            }
        }
    }
}

void ViewerServer::turnAway(Connection& connection) {
    connection.view.send(vp::frame(
        vp::busyKind, "the door has " + std::to_string(vp::maxViewers) + " viewers attached, the most it serves"));
    connection.closing = true;
}

void ViewerServer::dropClosed() {
    std::erase_if(connections_, [](const auto& c) {
        return c->dropped || c->view.broken() || (c->closing && !c->view.wantsToWrite());
    });
}

void ViewerServer::takeKeys(const std::function<void(KeyEvent&)>& deliver) {
    if (connectionsWaiting_) {
        connectionsWaiting_ = false;
        acceptWaiting();
    }
    for (std::size_t i = 0; i < connections_.size(); ++i) {  // a key's handler may not add connections
        Connection& connection = *connections_[i];
        if (!readFrom(connection, deliver)) connection.dropped = true;
    }
    dropClosed();
}

void ViewerServer::present(const ScreenModel& screen) {
    for (auto& connection : connections_) {
        if (connection->sized && !connection->closing) connection->view.present(screen);
        else connection->view.flush();
    }
    dropClosed();
}

void ViewerServer::announceEnding(const ScreenModel& screen, const vp::Ending& ending) {
    const std::string endFrame = vp::frame(vp::endKind, vp::encodeEnding(ending));
    for (auto& connection : connections_) {
        if (connection->sized && !connection->closing) connection->view.present(screen);
        connection->view.send(endFrame);
        connection->closing = true;
    }
    // A moment for viewers to take it; one that does not (stopped, or its
    // socket full) is closed without it.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(endingWaitMs);
    for (;;) {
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
