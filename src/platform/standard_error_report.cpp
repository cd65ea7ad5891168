/*
 * Sends one prefixed line with raw writes unless the target is also one of the descriptors the
 * callback returns at that moment.
 */
#include "src/platform/standard_error_report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tarquell {

bool sameOpenFile(int a, int b) {
    struct stat first {}, second {};
    // A descriptor that cannot be examined counts as different, so the report is still tried.
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
    // A terminal reached through two paths (/dev/pts/3, a dup of it) is one device.
    if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void StandardErrorReport::write(std::string_view line) const {
    if (reportFd_ < 0) return;
    // Calling an empty std::function would throw.
    if (callerLine_) {
        for (const int fd : callerLine_())
            if (fd >= 0 && sameOpenFile(reportFd_, fd)) return;
    }
    std::string text = "tarquell: ";
    text += line;
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(reportFd_, rest.data(), rest.size());
        if (n > 0) {
            // After 10 of 30 bytes, the next pass sends the other 20; EINTR repeats the same
            // bytes.
            rest.remove_prefix(static_cast<std::size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

}  // namespace tarquell
