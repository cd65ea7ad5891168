#pragma once
// The caller on a telnet socket that the BBS handed down as an open
// descriptor. The keys come through the telnet filter; text goes out with
// 255 doubled. The door takes keys off the socket a chunk of 4 KiB at a
// time once it has read the last, so its queue of keys stays that small
// whatever the caller sends.
//
// The socket stays the BBS's: its file flags are left alone (reads and
// writes ask for no waiting each time instead of O_NONBLOCK, which the BBS's
// copy would share), no write raises SIGPIPE, and the close neither shuts it
// down nor closes it; the descriptor goes with the process. The peer's close
// (a read of 0, ECONNRESET, POLLHUP, EPIPE) is the caller's hang-up: DCD
// reads set until then, CTS always. The modem control register keeps the
// last value written. Closing waits until the socket's output queue is
// empty (SIOCOUTQ), at most 2 s, unless the caller has gone or a stop
// signal came.

#include <memory>

#include "src/platform/caller_line/linux_line.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

// fd: an open stream socket.
std::shared_ptr<LinuxLine> socketLine(int fd);

// A connection that the door made itself (tarquell --connect): plain bytes
// both ways, no telnet; the same hang-up and drain rules; the close closes
// it, which the peer sees as the door's end.
std::shared_ptr<LinuxLine> plainSocketLine(OwnedDescriptor fd);

}  // namespace tarquell
