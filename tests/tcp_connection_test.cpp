// The caller on a TCP connection that the door makes itself (--connect).

#include "src/platform/caller_line/tcp_connection.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>

#include "src/door_error.hpp"
#include "src/platform/caller_line/linux_serial.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {
namespace {

TEST(TcpAddress, NumericFormsOnly) {
    const std::map<std::string, std::string> readable = {
        {"5000", "127.0.0.1:5000"},       {"10.0.0.7:23", "10.0.0.7:23"}, {"[::1]:5000", "[::1]:5000"},
        {"127.0.0.1:65535", "127.0.0.1:65535"}, {"1", "127.0.0.1:1"},
    };
    for (const auto& [text, shown] : readable) {
        const auto address = parseTcpAddress(text);
        // ASSERT and not EXPECT, since the next line dereferences the result.
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(address->text, shown);
    }
    for (const char* text : {"", "0", "65536", "localhost:5000", "bbs.example:23", "::1:5000", "[::1]", "[::1]5000",
                             "1.2.3:80", "5000x", ":5000", "127.0.0.1:", "-5", "[1.2.3.4]:5"})
        EXPECT_FALSE(parseTcpAddress(text)) << text;
}

TEST(TcpAddress, ARefusedAddressNamesItsHostOrPort) {
    const std::map<std::string, std::string> problems = {
        {"0", "port '0' is not a number from 1 to 65535"},
        {"70000", "port '70000' is not a number from 1 to 65535"},
        {"127.0.0.1:", "port '' is not a number from 1 to 65535"},
        {"localhost:23", "host 'localhost' is no numeric IPv4 address (names are not looked up)"},
        {"[::g]:23", "host '::g' is no numeric IPv6 address"},
        {"[::1]5000", "an IPv6 address is written [ADDRESS]:PORT"},
    };
    for (const auto& [text, expected] : problems) {
        std::string problem;
        EXPECT_FALSE(parseTcpAddress(text, &problem)) << text;
        EXPECT_EQ(problem, expected) << text;
    }
}

// A listener on a free port of 127.0.0.1.
struct Listener {
    // The address below keeps port 0, which lets the kernel pick a free port at bind; getsockname
    // then tells which one it took.
    Listener() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Goes in as the room available and comes back as the length used, so it must be set
        // before getsockname.
        socklen_t length = sizeof address;
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd.get(), 1);
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    OwnedDescriptor fd;
    int port = 0;
};

// Reads until end of file, an error or one second of silence, so a peer that stays open cannot
// hang the test.
std::string readAll(int fd) {
    std::string bytes;
    char buffer[256];
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, 1000) > 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

TEST(TcpConnection, PlainBytesBothWaysAndTheCloseReachesThePeer) {
    Listener listener;
    LinuxSerialLine serial;
    auto channel = serial.open("TCP:" + std::to_string(listener.port));
    // Accepting after open() works in a single thread because the kernel completes the connection
    // in the listen queue.
    OwnedDescriptor peer(::accept(listener.fd.get(), nullptr, nullptr));
    ASSERT_TRUE(peer.valid());

    // Byte 255 and LF go out as they are: no telnet, no line-end change.
    EXPECT_EQ(channel->writeSome("Enter\xff\n"), 7u);
    // The first three bytes would be a telnet negotiation on a telnet line; here all five must
    // arrive as keys.
    const std::string keys = "\xff\xfb\x01y\r";
    ASSERT_EQ(::write(peer.get(), keys.data(), keys.size()), ssize_t(keys.size()));
    pollfd entry{channel->descriptor(), POLLIN, 0};
    // Waits for the bytes to cross the loopback, as countWaiting() may otherwise still find none.
    ASSERT_EQ(::poll(&entry, 1, 1000), 1);
    std::string read;
    while (channel->countWaiting() > 0) read += static_cast<char>(channel->readCharacter());
    EXPECT_EQ(read, keys);
    EXPECT_EQ(serial.readPort(6) & 0x80, 0x80);  // carrier while connected

    channel->close();
    EXPECT_EQ(readAll(peer.get()), "Enter\xff\n");  // then end of file: the door has gone
}

TEST(TcpConnection, ThePeersCloseIsTheCarrierLoss) {
    Listener listener;
    LinuxSerialLine serial;
    auto channel = serial.open("TCP:127.0.0.1:" + std::to_string(listener.port));
    ::close(::accept(listener.fd.get(), nullptr, nullptr));
    // The peer's close makes the descriptor readable, so this poll returns once it has arrived.
    pollfd entry{channel->descriptor(), POLLIN, 0};
    ::poll(&entry, 1, 1000);
    // The count itself is not needed: the call has the channel look at the socket before the
    // carrier bit is read.
    channel->countWaiting();
    EXPECT_EQ(serial.readPort(6) & 0x80, 0);
}

TEST(TcpConnection, ARefusedConnectionIsError68NamingTheAddress) {
    int port = 0;
    {
        // The inner scope ends the listener, so its port refuses connections by the time open()
        // tries it.
        Listener closed;  // a port that was free a moment ago and has no listener now
        port = closed.port;
    }
    LinuxSerialLine serial;
    try {
        serial.open("TCP:" + std::to_string(port));
        ADD_FAILURE() << "connected";
    } catch (const DoorError& failure) {
        EXPECT_EQ(failure.code, errors::deviceUnavailable);
        // Tests for a prefix: the host is filled in although only a port was given, and the text
        // after the colon is left open.
        EXPECT_EQ(failure.file.rfind("127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << failure.file;
    }
}

}  // namespace
}  // namespace tarquell
