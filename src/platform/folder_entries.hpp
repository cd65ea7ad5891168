#pragma once
// The names in an open folder. readdir gives no end marker of its own: a
// failure midway (EOVERFLOW for a 64-bit inode number in a 32-bit build, an
// I/O error) looks like the end unless errno is reset before each call and
// looked at after the last.

#include <dirent.h>

#include <string>
#include <vector>

namespace tarquell {

struct FolderEntries {
    std::vector<std::string> names;  // "." and ".." left out, in the folder's order
    int error = 0;                   // errno of a readdir that failed; the names are then incomplete
};

FolderEntries readFolderEntries(DIR* folder);

}  // namespace tarquell
