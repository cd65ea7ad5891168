/*
 * Reads a numeric address into a socket address, then connects to it without blocking, so that a
 * deadline or a stop signal can end the wait. parseTcpAddress() reports bad text through its
 * return value, while connectTo() throws on failure and uses the parsed address's text in the
 * error. The connected descriptor is returned still non-blocking and close-on-exec.
 */
#include "src/platform/caller_line/tcp_connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "src/door_error.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {

namespace {

// The port of ":PORT" or "PORT": 1 to 65535, digits only.
std::optional<unsigned short> portOf(std::string_view digits) {
    // Five digits hold the value to 99999, so the sum cannot overflow; 65536 gets through here and
    // is refused by the range check below.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned long port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<unsigned short>(port);
}

[[noreturn]] void unavailable(const TcpAddress& address, int err) {
    throw DoorError{errors::deviceUnavailable, address.text + ": " + std::strerror(err)};
}

}  // namespace

std::optional<TcpAddress> parseTcpAddress(std::string_view text, std::string* problem) {
    const auto refused = [&](std::string why) -> std::optional<TcpAddress> {
        if (problem != nullptr) *problem = std::move(why);
        return std::nullopt;
    };
    TcpAddress address;
    std::string host = "127.0.0.1";
    std::string_view portText = text;
    bool ipv6 = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // For "[::1]:5000" the bracket closes at index 4, the host is "::1" and the port text
        // starts at index 6. The size test comes first so that "[::1]" is not read past its end.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return refused("an IPv6 address is written [ADDRESS]:PORT");
        host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
        ipv6 = true;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Split at the last colon: an unbracketed "::1:5000" gives the host "::1", which the IPv4
        // conversion below refuses.
        host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    const std::optional<unsigned short> port = portOf(portText);
    if (!port) return refused("port '" + std::string(portText) + "' is not a number from 1 to 65535");
    if (ipv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.socketAddress);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(*port);
        if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) != 1)
            return refused("host '" + host + "' is no numeric IPv6 address");
        address.length = sizeof(sockaddr_in6);
        address.text = "[" + host + "]:" + std::to_string(*port);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address.socketAddress);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(*port);
        if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1)
            return refused("host '" + host + "' is no numeric IPv4 address (names are not looked up)");
        address.length = sizeof(sockaddr_in);
        address.text = host + ":" + std::to_string(*port);
    }
    return address;
}

OwnedDescriptor connectTo(const TcpAddress& address, int timeoutMs) {
    OwnedDescriptor fd(::socket(address.socketAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) unavailable(address, errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.socketAddress), address.length) == 0) return fd;
    if (errno != EINPROGRESS) unavailable(address, errno);

    // The deadline is fixed once, so an interrupted or early-ending poll does not lengthen the
    // total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (stopSignalArrived()) return OwnedDescriptor();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than 1 ms left counts as timed out.
        if (left.count() <= 0) unavailable(address, ETIMEDOUT);
        pollfd polled[2] = {{fd.get(), POLLOUT, 0}, {stopSignalDescriptor(), POLLIN, 0}};
        const int ready = ::poll(polled, polled[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) unavailable(address, errno);
        // A wake by the stop descriptor alone, a signal or the time-out goes round again, where
        // the checks at the top of the loop decide.
        if (ready <= 0 || polled[0].revents == 0) continue;
        int err = 0;
        socklen_t length = sizeof err;
        // A failed connect also makes the socket ready, so readiness proves nothing by itself:
        // SO_ERROR holds the outcome, 0 when connected.
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
        if (err != 0) unavailable(address, err);
        return fd;
    }
}

}  // namespace tarquell
