#pragma once
// Text files by path. Failures throw DoorError with the door's error codes:
// empty name 52, bad name 64, missing file 53, missing folder 76, a folder or
// other non-file 75, no permission 70, disk full 61, device error 57.
//
// A name is used as given; when no file has that exact name, a file in the
// same folder whose name differs only in letter case is used.

#include <string>
#include <string_view>
#include <vector>

namespace tarquell {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The whole content of a file.
    virtual std::string readFile(const std::string& path) = 0;
    // Appends the bytes with one write, creating the file (mode 0644) when
    // missing; the data is flushed before the file is closed.
    virtual void appendToFile(const std::string& path, std::string_view bytes) = 0;
    // The names of the entries of a folder ("" is the current one), in no
    // set order; none when it cannot be listed. Never fails.
    virtual std::vector<std::string> fileNamesIn(const std::string& folder) = 0;
};

}  // namespace tarquell
