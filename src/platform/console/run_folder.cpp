#include "src/platform/console/run_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarquell {

namespace {

RunFolderResult refused(const std::string& path, const std::string& why) {
    return {std::nullopt, path + ": " + why};
}

OwnedDescriptor openFolder(const std::string& path) {
    return OwnedDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes the folder, then gives it to the group; false with errno set.
bool makeFolder(const std::string& path, const RunFolderRules& rules) {
    if (::mkdir(path.c_str(), 0700) != 0) return errno == EEXIST;  // another door made it meanwhile
    if (!rules.group) return true;
    OwnedDescriptor made = openFolder(path);
    return made.valid() && ::fchown(made.get(), static_cast<uid_t>(-1), *rules.group) == 0 &&
           ::fchmod(made.get(), 0750) == 0;
}

std::string octalMode(mode_t mode) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mode & 07777));
    return octal;
}

std::string checkFolder(const struct stat& status, const RunFolderRules& rules) {
    if (!S_ISDIR(status.st_mode)) return "not a folder";
    if (status.st_uid != rules.owner)
        return "owned by user " + std::to_string(status.st_uid) + ", not " + std::to_string(rules.owner);
    const mode_t mode = status.st_mode & 07777;
    if ((mode & 0007) != 0) return "open to other users (mode " + octalMode(mode) + ")";
    if ((mode & 0070) == 0) return "";
    if ((mode & 0020) != 0) return "writable by its group";
    if (rules.anyGroupMayRead) return "";
    if (!rules.group) return "open to its group, and no group is admitted";
    if (status.st_gid != *rules.group) return "open to another group than the admitted one";
    return "";
}

// Why the door's own user cannot open its folder: the folder itself, or a
// folder on the way to it.
std::string accessProblem(const std::string& path, uid_t user) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0)
        return "not readable by user " + std::to_string(user) + " (mode " + octalMode(status.st_mode) + ")";
    return "a folder above it is not searchable by user " + std::to_string(user);
}

}  // namespace

std::string runFolderPath(const char* runDirSetting, uid_t uid) {
    if (runDirSetting != nullptr && *runDirSetting != '\0') return runDirSetting;
    return "/tmp/tarquell-" + std::to_string(uid);
}

RunFolderResult openRunFolder(const std::string& path, const RunFolderRules& rules) {
    OwnedDescriptor folder = openFolder(path);
    if (!folder.valid() && errno == ENOENT && rules.createMissing) {
        if (!makeFolder(path, rules)) return refused(path, std::string("cannot be made: ") + std::strerror(errno));
        folder = openFolder(path);
    }
    if (!folder.valid()) {
        const int err = errno;
        struct stat link {};
        // O_DIRECTORY tells a link to a folder from a folder by ENOTDIR, not ELOOP.
        if (err == ELOOP || (err == ENOTDIR && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
            return refused(path, "a symbolic link");
        // The door is told what is wrong with its folder; a viewer, that it may not attach.
        if (err == EACCES && rules.createMissing) return refused(path, accessProblem(path, rules.owner));
        if (err == EACCES)
            return refused(path, "no access (only the doors' own user, root and an admitted group may attach)");
        if (err == ENOTDIR) return refused(path, "not a folder");
        if (err == ENOENT) {
            RunFolderResult none = refused(path, "no such folder");
            none.missing = true;
            return none;
        }
        return refused(path, std::strerror(err));
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) return refused(path, std::strerror(errno));
    if (const std::string problem = checkFolder(status, rules); !problem.empty()) return refused(path, problem);
    return {RunFolder{std::move(folder), path}, ""};
}

}  // namespace tarquell
