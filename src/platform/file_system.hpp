#pragma once
// Text files by path. Failures throw DoorError with the door's error codes:
// empty name 52, bad name 64, missing file 53, missing folder 76, a folder or
// other non-file 75 (also a folder that cannot be read to look for a name's
// case variant), no permission 70, disk full 61, device error 57.
//
// A name is used as given; when no file has that exact name, a file in the
// same folder whose name differs only in letter case is used.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarquell {

// How much of each file the door reads: no layout it knows comes near these,
// and a huge or endless file must not hold the node or fill its memory.
inline constexpr std::size_t configurationReadLimit = std::size_t{1} << 20;  // 1 MiB
inline constexpr std::size_t dropFileReadLimit = std::size_t{64} << 10;      // 64 KiB, any drop-file layout

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The first `limit` bytes of a file, exactly as stored: text or binary,
    // nothing converted (NUL and Ctrl-Z included). A longer file reads as
    // what it begins with. A stop signal ends the reading at once with the
    // bytes read so far: look at the stop request before using them.
    virtual std::string readFile(const std::string& path, std::size_t limit) = 0;
    // Appends the bytes with one write, creating the file (mode 0644) when
    // missing; the data is flushed before the file is closed. When the file
    // ends inside a line (one that a full disk cut short), a CR LF goes
    // first, so that the bytes start a line of their own.
    virtual void appendToFile(const std::string& path, std::string_view bytes) = 0;
    // The names of the entries of a folder ("" is the current one), in no
    // set order; none when it cannot be opened. A folder whose reading fails
    // midway is error 75 naming it.
    virtual std::vector<std::string> fileNamesIn(const std::string& folder) = 0;
};

}  // namespace tarquell
