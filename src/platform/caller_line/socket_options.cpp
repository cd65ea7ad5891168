/*
 * Turns on options on the caller's socket and later undoes just those it turned on. The
 * constructor passes each option through set(), which records the value found and arms an
 * emergency restore; putBack(), which the destructor also runs, works from those records. The
 * descriptor is never closed here and must still be open when putBack() runs.
 */
#include "src/platform/caller_line/socket_options.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <initializer_list>

namespace tarquell {

CallerSocketOptions::CallerSocketOptions(int fd, bool oobInline) : fd_(fd) {
    set(noDelay_, IPPROTO_TCP, TCP_NODELAY);
    if (oobInline) set(oobInline_, SOL_SOCKET, SO_OOBINLINE);
}

// Only an option that could be read, and that is off, is changed: one that
// is on already needs nothing put back.
void CallerSocketOptions::set(Option& option, int level, int name) noexcept {
    option.level = level;
    option.name = name;
    socklen_t length = sizeof option.found;
    // When either call fails, changed stays false, and that flag alone decides whether putBack()
    // touches the option.
    if (::getsockopt(fd_, level, name, &option.found, &length) != 0 || option.found != 0) return;
    const int on = 1;
    option.changed = ::setsockopt(fd_, level, name, &on, sizeof on) == 0;
    if (!option.changed) return;
    TerminalRestore restore;
    restore.socketFd = fd_;
    restore.optionLevel = level;
    restore.optionName = name;
    restore.optionValue = option.found;
    option.emergency = EmergencyRestore(restore);
}

void CallerSocketOptions::putBack() noexcept {
    for (Option* option : {&noDelay_, &oobInline_}) {
        if (!option->changed) continue;
        option->emergency.release();
        ::setsockopt(fd_, option->level, option->name, &option->found, sizeof option->found);
        option->changed = false;
    }
}

}  // namespace tarquell
