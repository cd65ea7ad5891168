#pragma once
// The caller on a socket that the BBS handed down as an open descriptor.
// Where the door speaks telnet on it, the keys come through the telnet
// filter and text goes out with 255 doubled; on a plain socket (a BBS that
// relays the caller and speaks telnet itself) bytes go both ways as they
// are. The door takes keys off the socket a chunk of 4 KiB at a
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
// signal came. On a TCP socket the door sets TCP_NODELAY, and SO_OOBINLINE
// where it speaks telnet, and puts both back as it found them at the close
// (socket_options.hpp).

#include <memory>
#include <optional>

#include "src/platform/caller_line/linux_line.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

// fd: an open stream socket; telnet: whether the door speaks telnet on it.
std::shared_ptr<LinuxLine> socketLine(int fd, bool telnet);

// Whether the door speaks telnet on a socket handed down, by
// TARQUELL_TELNET ("on", "off") and, where that is unset, SBBSNODE:
// Synchronet, which sets it for every program it runs, relays the caller
// and speaks telnet itself, so its socket carries plain bytes. None for any
// other TARQUELL_TELNET. An empty variable counts as unset.
std::optional<bool> telnetSetting(const char* telnet, const char* sbbsNode);

// A connection that the door made itself (tarquell --connect): plain bytes
// both ways, no telnet; the same hang-up and drain rules; the close closes
// it, which the peer sees as the door's end.
std::shared_ptr<LinuxLine> plainSocketLine(OwnedDescriptor fd);

}  // namespace tarquell
