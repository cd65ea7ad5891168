#pragma once
// The door's error number for a failed system call.

namespace tarquell {

// Maps an errno value to the error code a DoorError carries. ENOENT gives 53
// (file not found); a caller that knows the folder is missing uses 76 itself.
// Anything without a closer match is 75 (path/file access error).
int doorErrorForErrno(int err);

}  // namespace tarquell
