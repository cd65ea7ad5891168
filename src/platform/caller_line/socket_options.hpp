#pragma once
// The options the door sets on a caller's TCP socket for as long as it is
// the caller's line, and puts back as it found them before the socket goes
// back to the BBS:
//   TCP_NODELAY: each screen goes out as one write, and a key's echo must
//     not wait for the acknowledgement of the last one (Nagle);
//   SO_OOBINLINE, where the door speaks telnet: a client's SYNCH sends its
//     IAC as urgent data, which the kernel otherwise keeps out of the
//     stream, so that IAC DM would reach the telnet filter as a lone DM.
// An option that the socket does not take (a Unix socket has no
// TCP_NODELAY) is left alone; nothing here fails.

namespace tarquell {

class CallerSocketOptions {
public:
    CallerSocketOptions() = default;
    // Reads both options of fd and sets those named.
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
    };
    void set(Option& option, int level, int name) noexcept;

    int fd_ = -1;
    Option noDelay_;
    Option oobInline_;
};

}  // namespace tarquell
