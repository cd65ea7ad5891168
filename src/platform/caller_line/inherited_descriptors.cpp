#include "src/platform/caller_line/inherited_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string_view>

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

}  // namespace

InheritedDescriptors InheritedDescriptors::atEntry() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return InheritedDescriptors(openByAsking());
    const int own = ::dirfd(folder);
    std::set<int> open;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name[0] < '0' || name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) open.insert(fd);
    }
    ::closedir(folder);
    return InheritedDescriptors(std::move(open));
}

}  // namespace tarquell
