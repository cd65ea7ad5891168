#include "src/platform/caller_line/inherited_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace tarquell {

namespace {

// Without /proc: every number up to the limit, asked one by one.
std::set<int> openByAsking() {
    rlimit limit{};
    long highest = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = static_cast<long>(limit.rlim_cur);
    if (highest > 65536) highest = 65536;
    std::set<int> open;
    for (int fd = 0; fd < highest; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) open.insert(fd);
    return open;
}

// The descriptor number that a /proc/self/fd entry names; -1 for "." and "..".
int numberOf(const char* name) {
    if (*name < '0' || *name > '9') return -1;
    int fd = 0;
    for (; *name >= '0' && *name <= '9'; ++name) fd = fd * 10 + (*name - '0');
    return fd;
}

}  // namespace

// One pass over /proc/self/fd with getdents64 into a buffer on the stack:
// an open, the reads and a close, where opendir would add a stat and a
// 32 KiB buffer on the heap, whose pages the heap keeps for the whole run.
InheritedDescriptors InheritedDescriptors::atEntry() {
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return InheritedDescriptors(openByAsking());
    std::set<int> open;
    alignas(8) char buffer[2048];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0) {
                ::close(folder);
                return InheritedDescriptors(openByAsking());
            }
            break;
        }
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const int fd = numberOf(buffer + at + 19);
            if (fd >= 0 && fd != folder) open.insert(fd);
            if (length == 0) break;
            at += length;
        }
    }
    ::close(folder);
    return InheritedDescriptors(std::move(open));
}

}  // namespace tarquell
