/*
 * Turns the errno of a failed system call into the door's own error number, with one fallback for
 * all values not listed.
 */
#include "src/platform/errno_mapping.hpp"

#include <cerrno>

#include "src/door_error.hpp"

namespace tarquell {

namespace {
constexpr int tooManyFiles = 67;  // no free descriptor, process- or system-wide
}  // namespace

int doorErrorForErrno(int err) {
    switch (err) {
    case ENOENT:
        return errors::fileNotFound;
    // A path part that is no folder, or too many symbolic links, counts as a bad path, not a
    // missing file.
    case ENOTDIR:
    case ELOOP:
        return errors::pathNotFound;
    case ENAMETOOLONG:
        return errors::badFileName;
    case EACCES:
    case EPERM:
        return errors::permissionDenied;
    // A used-up quota or a file over the size limit also means that the data found no room.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return errors::diskFull;
    case EIO:
        return errors::deviceIoError;
    case ENXIO:
    case ENODEV:
        return errors::deviceUnavailable;
    case EMFILE:
    case ENFILE:
        return tooManyFiles;
    case ENOMEM:
        return errors::outOfMemory;
    default:  // EISDIR, EROFS, ETXTBSY, EBUSY and the rest
        return errors::pathFileAccessError;
    }
}

}  // namespace tarquell
