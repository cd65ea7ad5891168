#pragma once
// System calls the door makes once at start through syscall(2) instead of
// the C library's wrappers: each wrapper lies in a 64 KiB stretch of the
// library's code that nothing else on the door's start-up path touches, and
// the kernel maps the whole stretch for it (64 KiB more resident per door).
// syscall(2) itself lies beside code the start-up path runs anyway.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace tarquell {

// 32-bit ARM's geteuid is the old call of 16-bit user ids.
#ifdef SYS_geteuid32
inline uid_t effectiveUserId() { return static_cast<uid_t>(::syscall(SYS_geteuid32)); }
#else
inline uid_t effectiveUserId() { return static_cast<uid_t>(::syscall(SYS_geteuid)); }
#endif
inline pid_t thisProcessId() { return static_cast<pid_t>(::syscall(SYS_getpid)); }
// rename(2) within one folder, with its result and errno (renameat2, which
// every Linux architecture has).
inline int renameInFolder(int folder, const char* from, const char* to) {
    return static_cast<int>(::syscall(SYS_renameat2, folder, from, folder, to, 0));
}

}  // namespace tarquell
