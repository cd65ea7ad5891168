// The caller on a telnet socket that the BBS handed down.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/door_error.hpp"
#include "src/platform/caller_line/linux_serial.hpp"
#include "src/platform/caller_line/linux_socket_line.hpp"

namespace tarquell {
namespace {

using namespace std::string_literals;

// Register numbers for readPort and writePort: modem status bits are read from 6, and 4 returns
// what was written to it.
constexpr std::uint16_t statusRegister = 6;
constexpr std::uint16_t controlRegister = 4;

// A connected pair: the door's end as if inherited, the client's end held by the test.
class SocketLine : public ::testing::Test {
protected:
    void SetUp() override {
        // A local stream pair replaces the network connection. F_DUPFD picks the lowest free
        // number from 20 up and leaves close-on-exec clear, which the tests on that flag rely on.
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // Above the serial ports' numbers, as a BBS's COM5: and up would be.
        doorEnd = ::fcntl(ends[0], F_DUPFD, 20);
        ::close(ends[0]);
        client = ends[1];
    }
    void TearDown() override {
        ::close(doorEnd);
        // A test that closes the client itself sets it to -1, so that it is not closed twice.
        if (client >= 0) ::close(client);
    }

    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(client, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string received() const {
        std::string bytes;
        char buffer[256];
        pollfd entry{client, POLLIN, 0};
        // Stops after 100 ms of silence, so unexpected extra bytes would be collected too. At end
        // of file poll still reports ready, and the read of 0 ends the loop.
        while (::poll(&entry, 1, 100) > 0) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    // Waits for what the client sent to reach the door's end.
    static int waitingAfterArrival(SerialChannel& channel) {
        // The result of poll is not used: raw bytes may have arrived and the count still be 0, if
        // they were all negotiation.
        pollfd entry{channel.descriptor(), POLLIN, 0};
        ::poll(&entry, 1, 1000);
        return channel.countWaiting();
    }
    std::string keysOf(SerialChannel& channel) const {
        std::string keys;
        while (channel.countWaiting() > 0) keys += static_cast<char>(channel.readCharacter());
        return keys;
    }
    // Descriptor 20 gives "FD20:38400,N,8,1,CS,DS,CD".
    std::string fdText() const { return "FD" + std::to_string(doorEnd) + ":38400,N,8,1,CS,DS,CD"; }

    int doorEnd = -1;
    int client = -1;
};

TEST_F(SocketLine, KeysComeThroughTheTelnetFilterAndTextGoesOutFramed) {
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    const int flagsBefore = ::fcntl(doorEnd, F_GETFL);
    const auto channel = line.open(fdText());
    EXPECT_NE(::fcntl(doorEnd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(doorEnd, F_GETFL), flagsBefore);  // the BBS's file flags stay
    EXPECT_FALSE(channel->modemLinesNeedPolling());
    EXPECT_EQ(channel->descriptor(), doorEnd);

    send("\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s);
    EXPECT_EQ(waitingAfterArrival(*channel), 0);  // only negotiation: no keys
    send("ok\r\0\xff\xff"s);
    EXPECT_GT(waitingAfterArrival(*channel), 0);
    EXPECT_EQ(keysOf(*channel), "ok\r\xff");

    EXPECT_EQ(channel->writeSome("A\xff" "B"), 3u);
    EXPECT_EQ(received(), "A\xff\xff" "B");  // and no answer to the negotiations
    EXPECT_EQ(line.readPort(statusRegister), modemStatus::clearToSend | modemStatus::dataSetReady | modemStatus::carrierDetect);
}

// A flood of keys is taken a chunk at a time: the door's queue stays small
// and nothing is lost. COMn: with the speed 0 of a DOOR32.SYS: only shown.
TEST_F(SocketLine, AFloodOfKeysIsTakenAChunkAtATimeAndNothingIsLost) {
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    const auto channel = line.open("COM" + std::to_string(doorEnd) + ":0,N,8,1,CS,DS,CD");
    std::string flood;
    for (int i = 0; flood.size() < 60000; ++i) flood += std::to_string(i) + ' ';
    send(flood);
    std::string keys;
    int largest = 0;
    for (int waiting = waitingAfterArrival(*channel); waiting > 0; waiting = channel->countWaiting()) {
        largest = std::max(largest, waiting);
        while (waiting-- > 0) keys += static_cast<char>(channel->readCharacter());
    }
    EXPECT_EQ(keys, flood);
    EXPECT_LE(largest, 4096);
}

// A client that does not read fills the socket: writes take what fits and
// then nothing; byte 255 doubled on the way may be cut in two by the
// socket. Once the client reads, the rest goes, and the client gets every
// byte framed, in order.
TEST_F(SocketLine, AFullSocketTakesTextInPartAndTheFramedRestGoesFirstOnceThereIsRoom) {
    // A small buffer: the socket takes a write in pieces of a few KiB.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    const auto channel = line.open(fdText());
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "ab\xff";
    std::string framed;
    int fullWrites = 0;
    for (int round = 0; round < 200 && fullWrites < 2; ++round) {
        const std::size_t taken = channel->writeSome(text);
        fullWrites += taken == 0 ? 1 : 0;
        if (taken > 0) framed += std::string(text.substr(0, taken));
    }
    ASSERT_EQ(fullWrites, 2) << "the socket never filled";
    std::string expected;
    for (const char c : framed) expected += c == '\xff' ? "\xff\xff" : std::string(1, c);

    std::string got;
    char buffer[65536];
    while (got.size() < expected.size()) {
        pollfd entry{client, POLLIN, 0};
        ASSERT_EQ(::poll(&entry, 1, 2000), 1) << got.size() << " of " << expected.size();
        got.append(buffer, static_cast<std::size_t>(::read(client, buffer, sizeof buffer)));
        EXPECT_EQ(channel->writeSome(""), 0u);  // sends what is left over, takes nothing new
    }
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes, or not in order";
}

TEST_F(SocketLine, ThePeersCloseIsTheCarrierLossAndTheSocketStaysTheBbss) {
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    const auto channel = line.open("COM" + std::to_string(doorEnd) + ":2400");
    send("z");
    ::close(client);
    client = -1;
    // What came before the close is still read; then DCD drops, CTS stays.
    EXPECT_EQ(waitingAfterArrival(*channel), 1);
    EXPECT_EQ(channel->readCharacter(), 'z');
    EXPECT_EQ(channel->countWaiting(), 0);
    EXPECT_EQ(line.readPort(statusRegister) & (modemStatus::carrierDetect | modemStatus::clearToSend),
              modemStatus::clearToSend);
    EXPECT_EQ(channel->writeSome("dropped, not SIGPIPE"), 20u);
    line.writePort(controlRegister, 1);
    EXPECT_EQ(line.readPort(controlRegister), 1);
    channel->close();
    EXPECT_NE(::fcntl(doorEnd, F_GETFD), -1);  // not closed
}

// A BBS that relays the caller and speaks telnet itself: the bytes go both
// ways as they are, a lone 255 included.
TEST_F(SocketLine, WithoutTelnetTheSocketCarriesBytesAsTheyAre) {
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    line.telnetOnSockets = false;
    const auto channel = line.open(fdText());
    EXPECT_EQ(line.lineKind(), "plain socket (no telnet)");
    send("\xff\r\xff\xfd\x01\r\0"s);
    EXPECT_GT(waitingAfterArrival(*channel), 0);
    EXPECT_EQ(keysOf(*channel), "\xff\r\xff\xfd\x01\r\0"s);
    EXPECT_EQ(channel->writeSome("A\xff" "B"), 3u);
    EXPECT_EQ(received(), "A\xff" "B");
}

TEST(TelnetSetting, OnOffOrBySynchronetsVariable) {
    const struct {
        const char* telnet;
        const char* sbbsNode;
        std::optional<bool> speaksTelnet;
    } cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "/sbbs/node1/", false},
        {"", "/sbbs/node1/", false},
        {nullptr, "", true},
        {"on", "/sbbs/node1/", true},
        {"off", nullptr, false},
        {"ON", nullptr, std::nullopt},
        {"1", "/sbbs/node1/", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string trace = std::string(c.telnet ? c.telnet : "(unset)") + " " + (c.sbbsNode ? c.sbbsNode : "(unset)");
        EXPECT_EQ(telnetSetting(c.telnet, c.sbbsNode), c.speaksTelnet) << trace;
    }
}

// A TCP connection on the loopback: the door's end as if inherited, the
// client's end, and a copy of the door's end that the BBS keeps.
class TcpSocketLine : public ::testing::Test {
protected:
    void SetUp() override {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        doorEnd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(doorEnd, 0);
        bbsCopy = ::dup(doorEnd);
    }
    void TearDown() override {
        for (const int fd : {doorEnd, client, bbsCopy}) ::close(fd);
    }
    int option(int level, int name) const {
        int value = -1;
        socklen_t length = sizeof value;
        EXPECT_EQ(::getsockopt(bbsCopy, level, name, &value, &length), 0);
        return value;
    }
    int noDelay() const { return option(IPPROTO_TCP, TCP_NODELAY); }
    int oobInline() const { return option(SOL_SOCKET, SO_OOBINLINE); }
    std::string keysArrived(SerialChannel& channel) const {
        std::string keys;
        pollfd entry{doorEnd, POLLIN, 0};
        while (::poll(&entry, 1, 200) > 0 && channel.countWaiting() > 0)
            while (channel.countWaiting() > 0) keys += static_cast<char>(channel.readCharacter());
        return keys;
    }

    int doorEnd = -1;
    int client = -1;
    int bbsCopy = -1;
};

// While the door runs: no Nagle delay, and urgent data inline where it
// speaks telnet; at the close both as the BBS had them.
TEST_F(TcpSocketLine, OptionsAreSetWhileTheDoorRunsAndPutBackAtTheClose) {
    for (const bool telnet : {true, false}) {
        SCOPED_TRACE(telnet ? "telnet" : "no telnet");
        LinuxSerialLine line{InheritedDescriptors({doorEnd})};
        line.telnetOnSockets = telnet;
        ASSERT_EQ(noDelay(), 0);
        ASSERT_EQ(oobInline(), 0);
        auto channel = line.open("FD" + std::to_string(doorEnd) + ":");
        EXPECT_NE(noDelay(), 0);
        EXPECT_EQ(oobInline() != 0, telnet);
        channel->close();
        EXPECT_EQ(noDelay(), 0);
        EXPECT_EQ(oobInline(), 0);
        channel.reset();  // a second close puts nothing back
        EXPECT_EQ(noDelay(), 0);
    }
}

// The connection of tarquell --connect: no Nagle delay either, and no
// telnet, so no urgent data inline.
TEST_F(TcpSocketLine, TheDoorsOwnConnectionGoesWithoutNagleToo) {
    const auto line = plainSocketLine(OwnedDescriptor(::dup(doorEnd)));
    EXPECT_NE(noDelay(), 0);
    EXPECT_EQ(oobInline(), 0);
    line->close();
    EXPECT_EQ(noDelay(), 0);
}

// An option the BBS had on stays on: the door neither sets nor clears it.
TEST_F(TcpSocketLine, AnOptionTheBbsHadOnStaysOn) {
    const int on = 1;
    ASSERT_EQ(::setsockopt(bbsCopy, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on), 0);
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    auto channel = line.open("FD" + std::to_string(doorEnd) + ":");
    channel.reset();  // a channel that goes without its close puts back too
    EXPECT_NE(noDelay(), 0);
    EXPECT_EQ(oobInline(), 0);
}

// A client's SYNCH: IAC as urgent data, then DM. The command is taken off
// whole; neither byte becomes a key.
TEST_F(TcpSocketLine, ASynchIsTakenOffAsACommand) {
    LinuxSerialLine line{InheritedDescriptors({doorEnd})};
    const auto channel = line.open("FD" + std::to_string(doorEnd) + ":");
    ASSERT_EQ(::send(client, "a", 1, 0), 1);
    ASSERT_EQ(::send(client, "\xff", 1, MSG_OOB), 1);
    ASSERT_EQ(::send(client, "\xf2" "b", 2, 0), 2);
    std::string keys = keysArrived(*channel);
    for (int round = 0; round < 20 && keys.size() < 2; ++round) keys += keysArrived(*channel);
    EXPECT_EQ(keys, "ab");
}

TEST_F(SocketLine, OnlyDescriptorsOpenAtEntryCount) {
    // The socket really is open; only the set lacks it, and both spellings must be refused for
    // that reason.
    LinuxSerialLine line{InheritedDescriptors()};
    for (const std::string& text : {fdText(), "COM" + std::to_string(doorEnd) + ":"}) {
        try {
            line.open(text);
            ADD_FAILURE() << text << " opened";
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, errors::badFileName) << text;
        }
    }
    EXPECT_EQ(::fcntl(doorEnd, F_GETFD) & FD_CLOEXEC, 0);  // untouched
}

TEST(InheritedDescriptorsAtEntry, SeesWhatIsOpenAndNotItsOwnListing) {
    const int open = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    const InheritedDescriptors seen = InheritedDescriptors::atEntry();
    EXPECT_TRUE(seen.contains(open));
    ::close(open);
    EXPECT_FALSE(seen.contains(open + 1000));
    // The close freed the number, so the new listing may well be given it for its own descriptor;
    // it must still not be reported.
    EXPECT_FALSE(InheritedDescriptors::atEntry().contains(open));
}

TEST(InheritedDescriptorsAtEntry, SeesEveryOneOfManyAndHighNumbers) {
    // More entries than one read of the listing takes, and numbers of several digits.
    std::vector<int> opened;
    for (int i = 0; i < 300; ++i) opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    opened.push_back(::fcntl(opened.front(), F_DUPFD_CLOEXEC, 4321));
    const InheritedDescriptors seen = InheritedDescriptors::atEntry();
    for (const int fd : opened) {
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(seen.contains(fd)) << fd;
    }
    EXPECT_FALSE(seen.contains(4320));
    for (const int fd : opened) ::close(fd);
}

}  // namespace
}  // namespace tarquell
