#pragma once
// The options the door sets on a caller's TCP socket for as long as it is
// the caller's line, and puts back as it found them before the socket goes
// back to the BBS:
//   TCP_NODELAY: each screen goes out as one write, and a key's echo must
//     not wait for the acknowledgement of the last one (Nagle);
//   SO_OOBINLINE, where the door speaks telnet: a client's SYNCH sends its
//     IAC as urgent data, which the kernel otherwise keeps out of the
//     stream; the telnet filter would then read the DM after it as a key.
// An option that the socket does not take (a Unix socket has no
// TCP_NODELAY) is left alone; nothing here fails. A second stop signal
// puts them back too (signals.hpp); SIGKILL leaves them as set.

#include "src/platform/signals.hpp"

namespace tarquell {

class CallerSocketOptions {
public:
    // Sets TCP_NODELAY on fd, and SO_OOBINLINE when oobInline, each only
    // where it reads off.
    CallerSocketOptions(int fd, bool oobInline);
    ~CallerSocketOptions() { putBack(); }
    CallerSocketOptions(const CallerSocketOptions&) = delete;
    CallerSocketOptions& operator=(const CallerSocketOptions&) = delete;

    // Puts back what was found; later calls do nothing.
    void putBack() noexcept;

private:
    struct Option {
        int level = 0;
        int name = 0;
        int found = 0;
        bool changed = false;  // set by the door: to be put back
        EmergencyRestore emergency;  // while changed
    };
    void set(Option& option, int level, int name) noexcept;

    int fd_ = -1;
    Option noDelay_;
    Option oobInline_;
};

}  // namespace tarquell
