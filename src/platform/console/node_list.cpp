#include "src/platform/console/node_list.hpp"

#include <unistd.h>

#include <cstdio>

namespace tarquell {

namespace {

std::string timeText(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// `text` cut or padded to `width` characters (UTF-8 aware).
std::string fitted(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < width;) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xf0) length = 4;
        else if (lead >= 0xe0) length = 3;
        else if (lead >= 0xc0) length = 2;
        out.append(text, i, length);
        i += length;
        ++characters;
    }
    return out + std::string(width - characters, ' ');
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Minutes left as the five-character column holds them, as the status bar does.
int shownMinutes(std::int32_t minutes) { return minutes > 99999 ? 99999 : minutes < -9999 ? -9999 : minutes; }

}  // namespace

std::string nodeTable(const std::vector<RunningDoor>& doors, bool withUser) {
    std::string table = withUser ? "USER     " : "";
    table += "NODE     PID CALLER               LEVEL  LEFT LINE                        IN DOOR VIEWERS CHARSET\n";
    for (const RunningDoor& door : doors) {
        char row[256];
        if (withUser) table += fitted(door.user, 8) + " ";
        if (!door.summary) {
            std::snprintf(row, sizeof row, "   ? %7d (not answering)\n", static_cast<int>(door.processId));
            table += row;
            continue;
        }
        const auto& s = *door.summary;
        std::snprintf(row, sizeof row, "%4d %7d ", static_cast<int>(s.node), static_cast<int>(s.processId));
        table += row;
        table += fitted(printableText(s.callerName), 20);
        std::snprintf(row, sizeof row, " %5d %5d ", static_cast<int>(s.securityLevel), shownMinutes(s.minutesLeft));
        table += row;
        table += fitted(printableText(s.lineKind), 27);
        std::snprintf(row, sizeof row, " %7s %7d ", timeText(s.secondsInDoor).c_str(), static_cast<int>(s.viewers));
        table += row;
        // A door of an earlier version does not say.
        table += s.callerCharset.empty() ? "-" : printableText(s.callerCharset);
        table += '\n';
    }
    return table;
}

namespace {

// Root's listing: every user's doors, a folder that fails its checks named
// and passed over.
int listEveryUsersNodes(const std::vector<DoorOwner>& owners) {
    std::vector<RunningDoor> doors;
    for (const DoorOwner& owner : owners) {
        DoorScan scan = scanRunningDoors(owner.folderPath, owner.owner);
        for (const std::string& warning : scan.warnings) writeAll(STDERR_FILENO, "tarquell: " + warning + "\n");
        if (!scan.problem.empty() && !scan.folderMissing) writeAll(STDERR_FILENO, "tarquell: " + scan.problem + "\n");
        const std::string user = userNameOf(owner.owner);
        for (RunningDoor& door : scan.doors) {
            door.user = user;
            door.socket.reset();
            doors.push_back(std::move(door));
        }
    }
    writeAll(STDOUT_FILENO, nodeTable(doors, true));
    return 0;
}

}  // namespace

int listNodes(const std::string& userName) {
    std::string problem;
    if (userName.empty() && ::geteuid() == 0 && !runFolderNamed()) {
        const std::vector<DoorOwner> owners = everyUsersRunFolders(problem);
        if (!problem.empty()) writeAll(STDERR_FILENO, "tarquell: " + problem + "\n");
        return listEveryUsersNodes(owners);
    }
    const auto owner = doorOwnerFor(userName, problem);
    if (!owner) {
        writeAll(STDERR_FILENO, "tarquell: " + problem + "\n");
        return 1;
    }
    DoorScan scan = scanRunningDoors(owner->folderPath, owner->owner);
    for (const std::string& warning : scan.warnings) writeAll(STDERR_FILENO, "tarquell: " + warning + "\n");
    // A folder not made yet: no door has run there.
    if (!scan.problem.empty() && !scan.folderMissing) {
        writeAll(STDERR_FILENO, "tarquell: " + scan.problem + "\n");
        return 1;
    }
    writeAll(STDOUT_FILENO, nodeTable(scan.doors));
    return 0;
}

}  // namespace tarquell
