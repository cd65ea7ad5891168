#pragma once
// Text files on the Linux file system.
//
// Names are used as given. When the exact name does not exist, an entry of
// the same folder whose name differs only in ASCII letter case stands in for
// it (DOS names ignore case, so a package may write door.sys for DOOR.SYS).

#include <string>
#include <string_view>

#include "src/platform/file_system.hpp"

namespace tarquell {

// At most `limit` bytes of the regular file open on `fd`; throws DoorError
// (75 for a folder, FIFO or device).
std::string readRegularFile(int fd, std::size_t limit);

class LinuxFileSystem : public FileSystem {
public:
    // Reads at most `limit` bytes of a regular file; a folder, FIFO or
    // device is 75. Never blocks on a FIFO without a writer. A stop signal
    // ends the reading before its next block.
    std::string readFile(const std::string& path, std::size_t limit) override;
    // One write() of all the bytes (after a CR LF when the file's last byte
    // is no line end) with O_APPEND, so that lines appended by
    // several processes at once never interleave; creates the file with mode
    // 0644 (less the umask) when neither the name nor a case variant exists.
    void appendToFile(const std::string& path, std::string_view bytes) override;
    std::vector<std::string> fileNamesIn(const std::string& folder) override;
};

}  // namespace tarquell
