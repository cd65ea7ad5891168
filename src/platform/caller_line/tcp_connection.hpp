#pragma once
// The caller's line as a TCP connection that the door makes itself, for a
// BBS that listens on a local port and relays between it and the caller
// (tarquell --connect [HOST:]PORT). The connection carries plain bytes: no
// telnet, the BBS has taken that off.
//
// The address is numeric only, never looked up: "PORT" (127.0.0.1),
// "A.B.C.D:PORT" or "[IPv6]:PORT", the port 1 to 65535.

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

struct TcpAddress {
    sockaddr_storage socketAddress{};
    socklen_t length = 0;
    std::string text;  // as the sysop reads it: 127.0.0.1:5000, [::1]:5000
};

// None for a text of any other form; then `problem`, when given, says what
// is wrong with it in a few words, naming the host or port.
std::optional<TcpAddress> parseTcpAddress(std::string_view text, std::string* problem = nullptr);

// Connects within `timeoutMs`. A stop signal ends the wait at once with no
// descriptor. A refused, unreachable or timed-out connection is DoorError 68
// naming the address and the reason.
OwnedDescriptor connectTo(const TcpAddress& address, int timeoutMs);

}  // namespace tarquell
