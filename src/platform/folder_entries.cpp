#include "src/platform/folder_entries.hpp"

#include <cerrno>
#include <string_view>

namespace tarquell {

FolderEntries readFolderEntries(DIR* folder) {
    FolderEntries entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            entries.error = errno;
            return entries;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.names.emplace_back(name);
    }
}

}  // namespace tarquell
