#include "src/platform/linux_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/owned_descriptor.hpp"
#include "src/platform/errno_mapping.hpp"
#include "src/platform/folder_entries.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace {

struct DirectoryCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

[[noreturn]] void fail(int code) { throw DoorError{code}; }

// A folder whose reading failed midway: never taken for one without the name.
[[noreturn]] void folderUnreadable(const std::string& folder, int err) {
    const std::string named = folder == "." ? std::string("the current folder") : "the folder " + folder;
    throw DoorError{errors::pathFileAccessError, named + " could not be read: " + std::strerror(err)};
}

void checkName(const std::string& path) {
    if (path.empty()) fail(errors::badFileNameOrNumber);
    if (path.find('\0') != std::string::npos) fail(errors::badFileName);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// For a name that does not exist: the path of an entry in its folder whose
// name differs only in letter case, or none. Several such entries: the one
// that sorts first by bytes, so the choice does not depend on folder order.
// A missing folder is 76.
std::optional<std::string> caseVariant(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) fail(errors::pathNotFound);  // "folder/" whose folder is missing

    std::unique_ptr<DIR, DirectoryCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) fail(errors::pathNotFound);
        if (err == EACCES) return std::nullopt;  // searchable but not listable
        fail(doorErrorForErrno(err));
    }
    const FolderEntries entries = readFolderEntries(dir.get());
    if (entries.error != 0) folderUnreadable(folder, entries.error);
    std::optional<std::string> best;
    for (const std::string& candidate : entries.names) {
        if (candidate != name && equalIgnoringAsciiCase(candidate, name) && (!best || candidate < *best)) {
            best = candidate;
        }
    }
    if (!best) return std::nullopt;
    return slash == std::string::npos ? *best : path.substr(0, slash + 1) + *best;
}

// Opens the exact name, else its case variant. Without a variant, a file is
// created when flags carry O_CREAT; otherwise the name is not found (53).
int openByName(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags & ~O_CREAT, 0644);
    if (fd >= 0) return fd;
    if (errno != ENOENT) fail(doorErrorForErrno(errno));

    const std::optional<std::string> variant = caseVariant(path);
    if (!variant && !(flags & O_CREAT)) fail(errors::fileNotFound);
    fd = ::open(variant ? variant->c_str() : path.c_str(), flags, 0644);
    if (fd < 0) fail(doorErrorForErrno(errno));
    return fd;
}

// Runs a file operation; a failure names the file.
template <typename Operation>
auto onFile(const std::string& path, Operation operation) {
    try {
        return operation();
    } catch (DoorError& failure) {
        if (failure.file.empty()) failure.file = path;
        throw;
    }
}

std::string readFileStart(const std::string& path, std::size_t limit) {
    checkName(path);
    const OwnedDescriptor file(openByName(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return readRegularFile(file.get(), limit);
}

}  // namespace

std::string readRegularFile(int fd, std::size_t limit) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail(doorErrorForErrno(errno));
    if (!S_ISREG(info.st_mode)) fail(errors::pathFileAccessError);

    // Read straight into the text, with room for the size that fstat gave and
    // one byte more, so that one read normally takes the whole file and sees
    // its end; no buffer on the stack.
    const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    std::string content(expected < limit ? expected + 1 : limit, '\0');
    std::size_t filled = 0;
    while (filled < limit && !stopSignalArrived()) {
        if (filled == content.size()) content.resize(std::min(limit, std::max<std::size_t>(content.size() * 2, 4096)));
        const std::size_t wanted = content.size() - filled;
        const ssize_t got = ::read(fd, content.data() + filled, wanted);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            // A plain file gives less than asked only at its end: no read to learn it.
            if (static_cast<std::size_t>(got) < wanted) break;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            fail(doorErrorForErrno(errno));
        }
    }
    content.resize(filled);
    return content;
}

namespace {

// True when the regular file open on `fd` is not empty and its last byte is
// no line end. Read through a descriptor of its own, since the one given
// may only write; a file that cannot be read so counts as ending well.
bool endsInsideALine(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
    const OwnedDescriptor reader(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
    char last = '\n';
    if (reader.get() < 0 || ::pread(reader.get(), &last, 1, info.st_size - 1) != 1) return false;
    return last != '\n' && last != '\r';
}

// Takes the file's lock for one append, so that another door's line, still
// being written, is never taken for one that a full disk cut short. A holder
// that keeps it past a short wait is not waited for: the log line is owed.
void lockForAppend(int fd) {
    constexpr int attempts = 50;
    constexpr timespec pause{0, 2'000'000};  // 2 ms
    for (int i = 0; i < attempts; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
        ::nanosleep(&pause, nullptr);
    }
}

void appendWholeLine(const std::string& path, std::string_view bytes) {
    checkName(path);
    // O_NONBLOCK: a FIFO without a reader fails (68) instead of hanging the door.
    OwnedDescriptor file(openByName(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    // A line that a full disk cut short is ended first, in the same write,
    // so that it never runs into this one.
    std::string ended;
    lockForAppend(file.get());  // released by the close
    if (!bytes.empty() && endsInsideALine(file.get())) {
        ended = "\r\n";
        ended += bytes;
        bytes = ended;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0) {
            fail(errors::deviceIoError);
        } else if (errno != EINTR) {
            fail(doorErrorForErrno(errno));
        }
    }
    if (const int err = file.close()) fail(doorErrorForErrno(err));
}

}  // namespace

std::string LinuxFileSystem::readFile(const std::string& path, std::size_t limit) {
    return onFile(path, [&] { return readFileStart(path, limit); });
}

void LinuxFileSystem::appendToFile(const std::string& path, std::string_view bytes) {
    onFile(path, [&] { appendWholeLine(path, bytes); });
}

std::vector<std::string> LinuxFileSystem::fileNamesIn(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    std::unique_ptr<DIR, DirectoryCloser> dir(::opendir(path.c_str()));
    if (!dir) return {};
    FolderEntries entries = readFolderEntries(dir.get());
    if (entries.error != 0) folderUnreadable(path, entries.error);
    return std::move(entries.names);
}

}  // namespace tarquell
