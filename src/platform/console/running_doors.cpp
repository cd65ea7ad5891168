#include "src/platform/console/running_doors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "src/platform/console/cp437.hpp"
#include "src/platform/console/run_folder.hpp"
#include "src/platform/folder_entries.hpp"

namespace tarquell {

namespace vp = viewer_protocol;

namespace {

constexpr int answerWaitMs = 1000;
constexpr std::string_view socketSuffix = ".sock";

std::optional<pid_t> processIdOfName(std::string_view name) {
    if (!name.ends_with(socketSuffix)) return std::nullopt;
    name.remove_suffix(socketSuffix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// The doors' process ids by their sockets' names; `error`, the errno of a
// folder that could not be read (none found then).
std::vector<pid_t> socketsIn(int folder, int& error) {
    std::vector<pid_t> found;
    error = 0;
    const int listing = ::dup(folder);
    if (listing < 0) {
        error = errno;
        return found;
    }
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        error = errno;
        ::close(listing);
        return found;
    }
    ::rewinddir(directory);
    const FolderEntries entries = readFolderEntries(directory);
    ::closedir(directory);
    error = entries.error;
    if (error != 0) return found;  // a door left out would be taken for one not running
    for (const std::string& name : entries.names) {
        if (const auto pid = processIdOfName(name)) found.push_back(*pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool doorFrameAllowed(std::uint8_t kind, std::size_t) {
    return kind == vp::nodeKind || kind == vp::screenKind || kind == vp::endKind || kind == vp::busyKind;
}

// Reads the NODE message of each connected door until all have answered or the time is up.
void readSummaries(std::vector<RunningDoor>& doors) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerWaitMs);
    std::vector<std::string> pending(doors.size());
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < doors.size(); ++i) {
            if (doors[i].summary || !doors[i].socket.valid()) continue;
            waiting.push_back(pollfd{doors[i].socket.get(), POLLIN, 0});
            which.push_back(i);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (waiting.empty() || left <= 0) return;
        const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return;
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents == 0) continue;
            RunningDoor& door = doors[which[k]];
            char buffer[4096];
            const ssize_t got = ::recv(door.socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                door.socket.reset();  // it went away, or closed us out
                continue;
            }
            std::string& bytes = pending[which[k]];
            bytes.append(buffer, static_cast<std::size_t>(got));
            std::vector<vp::Frame> frames;
            if (!vp::takeFrames(bytes, doorFrameAllowed, frames)) {
                door.socket.reset();
                continue;
            }
            if (frames.empty()) continue;
            if (frames.front().kind == vp::nodeKind) door.summary = vp::decodeNodeSummary(frames.front().payload);
            if (!door.summary) {
                door.socket.reset();
                continue;
            }
            // What came with it (a BUSY) stays for the one who attaches.
            for (std::size_t f = 1; f < frames.size(); ++f)
                door.afterSummary += vp::frame(frames[f].kind, frames[f].payload);
            door.afterSummary += bytes;
        }
    }
}

}  // namespace

DoorScan scanRunningDoors(const std::string& folderPath, uid_t owner, std::optional<pid_t> onlyProcess) {
    DoorScan scan;
    RunFolderRules rules;
    rules.owner = owner;
    rules.anyGroupMayRead = true;
    RunFolderResult opened = openRunFolder(folderPath, rules);
    if (!opened.folder) {
        scan.problem = opened.problem;
        scan.folderMissing = opened.missing;
        return scan;
    }
    const int folder = opened.folder->descriptor.get();
    int listingError = 0;
    const std::vector<pid_t> sockets = socketsIn(folder, listingError);
    if (listingError != 0) {
        scan.problem = folderPath + ": the folder could not be read: " + std::strerror(listingError);
        return scan;
    }
    for (const pid_t pid : sockets) {
        if (onlyProcess && pid != *onlyProcess) continue;
        const std::string name = std::to_string(pid) + std::string(socketSuffix);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folderPath + "/" + name;
        if (path.size() >= sizeof address.sun_path) {
            scan.warnings.push_back(path + ": too long a path for a socket");
            continue;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Without waiting: a door whose backlog is full (busy in the sysop's shell) is skipped.
        OwnedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket.valid()) break;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (errno == ECONNREFUSED && ::kill(pid, 0) != 0 && errno == ESRCH) {
                ::unlinkat(folder, name.c_str(), 0);  // a killed door's
            } else if (errno == EAGAIN) {
                scan.warnings.push_back(path + ": the door takes no connection now (busy)");
            } else if (errno != ENOENT) {
                scan.warnings.push_back(path + ": " + std::strerror(errno));
            }
            continue;
        }
        ucred server{};
        socklen_t length = sizeof server;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &server, &length) != 0 || server.uid != owner) {
            scan.warnings.push_back(path + ": served by another user than the folder's owner; skipped");
            continue;
        }
        ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) & ~O_NONBLOCK);
        scan.doors.push_back(RunningDoor{pid, std::move(socket), std::nullopt, "", ""});
    }
    readSummaries(scan.doors);
    // A door that closed the connection at once did not admit this user.
    for (RunningDoor& door : scan.doors) {
        if (!door.summary && !door.socket.valid())
            scan.warnings.push_back("process " + std::to_string(door.processId) +
                                    ": the door closed the connection (it admits its own user, root and its group)");
    }
    std::erase_if(scan.doors, [](const RunningDoor& door) { return !door.summary && !door.socket.valid(); });
    return scan;
}

std::optional<DoorOwner> doorOwnerFor(const std::string& userName, std::string& problem) {
    uid_t owner = ::getuid();
    if (!userName.empty()) {
        const passwd* entry = ::getpwnam(userName.c_str());
        if (entry == nullptr) {
            problem = "no user " + userName;
            return std::nullopt;
        }
        owner = entry->pw_uid;
    }
    return DoorOwner{runFolderPath(std::getenv("TARQUELL_RUN_DIR"), owner), owner};
}

std::vector<DoorOwner> everyUsersRunFolders(std::string& problem) {
    std::vector<DoorOwner> found;
    // The default folder's parent and the start of its name, from the default itself.
    const std::string example = runFolderPath(nullptr, 0);
    const std::size_t slash = example.rfind('/');
    const std::string parent = example.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = example.substr(slash + 1, example.size() - slash - 2);
    DIR* directory = ::opendir(parent.c_str());
    if (directory == nullptr) {
        problem = parent + ": " + std::strerror(errno);
        return found;
    }
    const FolderEntries entries = readFolderEntries(directory);
    ::closedir(directory);
    if (entries.error != 0) problem = parent + ": " + std::strerror(entries.error);
    for (const std::string& entryName : entries.names) {
        std::string_view name = entryName;
        if (!name.starts_with(prefix)) continue;
        name.remove_prefix(prefix.size());
        uid_t user = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), user);
        if (name.empty() || error != std::errc{} || end != name.data() + name.size()) continue;
        const std::string path = runFolderPath(nullptr, user);
        if (path != parent + "/" + entryName) continue;  // "tarquell-007" is no user's
        found.push_back(DoorOwner{path, user});
    }
    std::sort(found.begin(), found.end(), [](const DoorOwner& a, const DoorOwner& b) { return a.owner < b.owner; });
    return found;
}

bool runFolderNamed() {
    const char* runDir = std::getenv("TARQUELL_RUN_DIR");
    return runDir != nullptr && *runDir != '\0';
}

std::string userNameOf(uid_t user) {
    passwd entry{};
    passwd* result = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr)
        return result->pw_name;
    return std::to_string(user);
}

std::string printableText(std::string_view cp437) {
    std::string text;
    for (const char c : cp437) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 32 || byte == 127) text += '?';
        else text += cp437ToUtf8(byte);
    }
    return text;
}

}  // namespace tarquell
