#include "src/platform/console/attach_viewer.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <optional>

#include "src/platform/console/key_decoder.hpp"
#include "src/platform/console/node_list.hpp"
#include "src/platform/console/render.hpp"
#include "src/platform/console/running_doors.hpp"
#include "src/platform/console/viewer_protocol.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace vp = viewer_protocol;

namespace {

constexpr char detachKey = 0x1d;  // Ctrl-]
constexpr int escapeSequenceWaitMs = 30;
constexpr char applicationKeypad[] = "\x1b=";

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void say(const std::string& line) { writeAll(STDERR_FILENO, "tarquell: " + line + "\n"); }

struct Target {
    std::optional<int> node;
    std::optional<pid_t> processId;
};

std::optional<Target> parseTarget(std::string_view text) {
    Target target;
    if (text.empty()) return target;
    const bool byProcess = text.starts_with("pid:");
    if (byProcess) text.remove_prefix(4);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < 0) return std::nullopt;
    if (byProcess) target.processId = number;
    else target.node = number;
    return target;
}

bool matches(const RunningDoor& door, const Target& target) {
    if (!door.summary) return target.processId && *target.processId == door.processId;
    if (target.processId) return door.processId == *target.processId;
    if (target.node) return door.summary->node == *target.node;
    return true;
}

// This terminal in raw mode while the viewer runs; restored when it goes.
class RawTerminal {
public:
    RawTerminal() {
        if (::tcgetattr(STDIN_FILENO, &savedModes_) != 0) return;
        termios raw = savedModes_;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        TerminalRestore restore;
        restore.modesFd = STDIN_FILENO;
        restore.modes = savedModes_;
        emergency_ = EmergencyRestore(restore);
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() { restore(""); }
    // Normal colours, cursor shown and the keypad back, the cursor below
    // what is shown, then `line`.
    void restore(const std::string& line, int lastRow = 0) {
        if (!active_) return;
        active_ = false;
        std::string bytes = "\x1b[0m\x1b[?25h\x1b>";
        if (lastRow > 0) bytes += "\x1b[" + std::to_string(lastRow) + ";1H\r\n";
        writeAll(STDOUT_FILENO, bytes);
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes_);
        emergency_.release();
        if (!line.empty()) say(line);
    }
    bool active() const { return active_; }

private:
    termios savedModes_{};
    EmergencyRestore emergency_;
    bool active_ = false;
};

Viewport terminalSize() {
    Viewport size;
    winsize measured{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &measured) == 0) {
        if (measured.ws_row > 0) size.rows = std::min<int>(measured.ws_row, vp::maxSizeDimension);
        if (measured.ws_col > 0) size.columns = std::min<int>(measured.ws_col, vp::maxSizeDimension);
    }
    return size;
}

bool doorFrameAllowed(std::uint8_t kind, std::size_t) {
    return kind == vp::screenKind || kind == vp::endKind || kind == vp::busyKind;
}

class Viewer {
public:
    Viewer(RunningDoor& door, RawTerminal& terminal)
        : socket_(door.socket.get()), node_(door.summary->node), terminal_(terminal), input_(door.afterSummary) {}

    int run() {
        viewport_ = terminalSize();
        if (const auto ended = takeFrames()) return *ended;  // what came with NODE (a BUSY)
        if (!send(vp::sizeKind, vp::encodeSize(viewport_))) return wentAway();
        // Until the first screen draws over it: how to leave.
        writeAll(STDOUT_FILENO, "\x1b[" + std::to_string(viewport_.rows) + ";1H\x1b[2Kattached to node " +
                                    std::to_string(node_) + "; Ctrl-] detaches");
        for (;;) {
            pollfd watched[] = {{STDIN_FILENO, POLLIN, 0},
                                {socket_, POLLIN, 0},
                                {stopSignalDescriptor(), POLLIN, 0},
                                {resizeSignalDescriptor(), POLLIN, 0}};
            if (::poll(watched, 4, -1) < 0) {
                if (errno == EINTR) continue;
                return wentAway();
            }
            if (stopSignalArrived()) return detached();
            if (watched[3].revents & POLLIN && takeResizeSignal()) {
                viewport_ = terminalSize();
                shownValid_ = false;
                if (!send(vp::sizeKind, vp::encodeSize(viewport_))) return wentAway();
            }
            if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[8192];
                const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (got <= 0) return wentAway();
                input_.append(buffer, static_cast<std::size_t>(got));
                if (const auto ended = takeFrames()) return *ended;
            }
            if (watched[0].revents & (POLLHUP | POLLERR)) return detached();
            if (watched[0].revents & POLLIN) {
                if (const auto ended = forwardKeys()) return *ended;
            }
        }
    }

private:
    bool send(std::uint8_t kind, std::string_view payload) {
        const std::string bytes = vp::frame(kind, payload);
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t n = ::send(socket_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Handles the whole frames received; the exit status once the viewer ends.
    std::optional<int> takeFrames() {
        std::vector<vp::Frame> frames;
        if (!vp::takeFrames(input_, doorFrameAllowed, frames)) return wentAway();
        for (const vp::Frame& frame : frames) {
            if (frame.kind == vp::screenKind) {
                const auto whole = vp::applyScreenChanges(frame.payload, mirror_);
                if (!whole) return wentAway();
                if (*whole) shownValid_ = false;
                draw();
            } else if (frame.kind == vp::endKind) {
                const auto ending = vp::decodeEnding(frame.payload);
                if (!ending) return wentAway();
                terminal_.restore("node " + std::to_string(node_) + " ended: " + printableText(ending->text) +
                                      "; exit status " + std::to_string(ending->status),
                                  viewport_.rows);
                return 0;
            } else if (frame.kind == vp::busyKind) {
                terminal_.restore(printableText(frame.payload), viewport_.rows);
                return 1;
            }
        }
        return std::nullopt;
    }

    void draw() {
        std::string bytes = renderChanges(shownValid_ ? &shown_ : nullptr, mirror_, viewport_);
        if (!drawnYet_) {
            bytes += applicationKeypad;
            drawnYet_ = true;
        }
        writeAll(STDOUT_FILENO, bytes);
        shown_ = mirror_;
        shownValid_ = true;
    }

    // Reads what the terminal sent; a sequence cut off gets a moment to
    // arrive whole, so that each KEYS holds whole key presses.
    std::optional<int> forwardKeys() {
        std::string keys;
        for (;;) {
            char buffer[vp::maxKeysLength];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return detached();
            keys.append(buffer, static_cast<std::size_t>(got));
            std::string probe = keys;
            decodeKeys(probe, true);
            if (probe.empty() || keys.find(detachKey) != std::string::npos) break;
            pollfd more{STDIN_FILENO, POLLIN, 0};
            if (::poll(&more, 1, escapeSequenceWaitMs) <= 0) break;
        }
        const std::size_t detachAt = keys.find(detachKey);
        const std::string_view forwarded = std::string_view(keys).substr(0, detachAt);
        for (std::size_t at = 0; at < forwarded.size(); at += vp::maxKeysLength) {
            if (!send(vp::keysKind, forwarded.substr(at, vp::maxKeysLength))) return wentAway();
        }
        if (detachAt != std::string::npos) return detached();
        return std::nullopt;
    }

    int detached() {
        terminal_.restore("detached from node " + std::to_string(node_) + "; the door goes on", viewport_.rows);
        return 0;
    }

    int wentAway() {
        terminal_.restore("the door went away (node " + std::to_string(node_) + ")", viewport_.rows);
        return 1;
    }

    int socket_;
    int node_;
    RawTerminal& terminal_;
    std::string input_;
    Viewport viewport_;
    ScreenModel mirror_;
    ScreenModel shown_;
    bool shownValid_ = false;
    bool drawnYet_ = false;
};

std::string describedTarget(const Target& target) {
    return target.processId ? "process " + std::to_string(*target.processId)
           : target.node    ? "node " + std::to_string(*target.node)
                            : "";
}

// Where no door of this user's matches: the other users whose doors match,
// as the --user to give. Only their default folders are looked in, each
// checked as its owner's; none is attached to without --user (any user can
// make a folder whose door claims a node).
std::vector<std::string> otherUsersMatching(const Target& target, uid_t self) {
    std::vector<std::string> users;
    std::string problem;
    for (const DoorOwner& other : everyUsersRunFolders(problem)) {
        if (other.owner == self) continue;
        DoorScan scan = scanRunningDoors(other.folderPath, other.owner, target.processId);
        if (std::any_of(scan.doors.begin(), scan.doors.end(),
                        [&](const RunningDoor& door) { return door.summary && matches(door, target); }))
            users.push_back(userNameOf(other.owner));
    }
    return users;
}

// False when no other user runs it; else says which --user to give.
bool namedOtherUsers(const Target& target, const std::string& userName, uid_t self) {
    if (!userName.empty() || runFolderNamed()) return false;
    const std::vector<std::string> users = otherUsersMatching(target, self);
    if (users.empty()) return false;
    const std::string which = describedTarget(target);
    for (const std::string& user : users)
        say((which.empty() ? "a door" : which) + " runs under user " + user + ": give --user " + user +
            " to attach to it");
    return true;
}

}  // namespace

int attachToDoor(const std::string& targetText, const std::string& userName) {
    const auto target = parseTarget(targetText);
    if (!target) {
        say("--attach takes a node number or pid:N, not \"" + targetText + "\"");
        return 1;
    }
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        say("--attach needs a terminal on standard input and output");
        return 1;
    }
    std::string problem;
    const auto owner = doorOwnerFor(userName, problem);
    if (!owner) {
        say(problem);
        return 1;
    }
    DoorScan scan = scanRunningDoors(owner->folderPath, owner->owner, target->processId);
    for (const std::string& warning : scan.warnings) say(warning);
    if (!scan.problem.empty()) {
        if (scan.folderMissing && namedOtherUsers(*target, userName, owner->owner)) return 1;
        say(scan.folderMissing ? "no door is running (" + scan.problem + ")" : scan.problem);
        return 1;
    }
    std::vector<RunningDoor*> matching;
    for (RunningDoor& door : scan.doors)
        if (matches(door, *target)) matching.push_back(&door);
    if (matching.size() != 1 || !matching.front()->summary) {
        const std::string which = describedTarget(*target);
        if (matching.empty() && namedOtherUsers(*target, userName, owner->owner)) return 1;
        if (matching.empty()) say(which.empty() ? "no door is running" : "no door is running as " + which);
        else if (matching.size() > 1) say(which.empty() ? "several doors are running: name a node or pid:N"
                                                        : "several doors are running as " + which + ": name pid:N");
        else say("the door of " + which + " does not answer");
        // A process asked for alone: the list shows every door.
        if (target->processId) scan = scanRunningDoors(owner->folderPath, owner->owner);
        writeAll(STDOUT_FILENO, nodeTable(scan.doors));
        return 1;
    }
    // The other doors' connections are not held while attached.
    for (RunningDoor& door : scan.doors)
        if (&door != matching.front()) door.socket.reset();
    installSignalHandlers();
    RawTerminal terminal;
    if (!terminal.active()) {
        say("cannot put this terminal in raw mode");
        return 1;
    }
    return Viewer(*matching.front(), terminal).run();
}

}  // namespace tarquell
