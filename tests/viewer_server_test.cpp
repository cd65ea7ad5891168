/*
 * Runs a real ViewerServer on a Unix socket in a temporary folder and plays its viewers from the
 * same process or from forked children. The usual cycle is that a TestViewer connects and sends
 * its size, takeKeys() polls and lets the server accept and read, present() sends the screen, and
 * the viewer reads the frames back. The server works when it is called, so a takeKeys() pass has
 * to stand between what a viewer sends and a check of its effect. The bounds tests put the server
 * on a clock they move by hand. The ViewerRun tests at the end run a whole door on fakes and send
 * viewer keys from inside its waits.
 */
#include "src/platform/console/viewer_server.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "src/door_session.hpp"
#include "src/platform/console/terminal_console.hpp"
#include "src/platform/signals.hpp"
#include "src/startup/start_door.hpp"
#include "src/supervision/hot_keys.hpp"
#include "tests/fakes/door_fixture.hpp"
#include "tests/fakes/viewer_client.hpp"

namespace tarquell {
namespace {

namespace vp = viewer_protocol;
using testing::TemporaryFolder;
using testing::TestViewer;

// What a terminal sends for these function keys. The server makes one KeyEvent of such a sequence:
// the three bytes of f2 count as one key in the table below.
const std::string f2 = "\x1bOQ", f7 = "\x1b[18~", f8 = "\x1b[19~", f10 = "\x1b[21~";

// As the door looks for keys after a wait: the poll's answer first.
std::vector<KeyEvent> takeKeys(ViewerServer& server) {
    // The list is built anew for each pass, as the server's descriptors change when viewers come,
    // go or have their keys held back.
    std::vector<pollfd> watched;
    server.addWaitDescriptors(watched);
    if (::poll(watched.data(), watched.size(), 0) > 0) server.waitDescriptorsReady(watched);
    std::vector<KeyEvent> keys;
    // Called even when the poll found nothing: keys held back earlier fall due by the clock alone,
    // with no descriptor ready.
    server.takeKeys([&](KeyEvent& key) { keys.push_back(key); });
    return keys;
}

TEST(ConsoleSocket, PrivateCloseOnExecNamedByProcessAndRemovedWithTheServer) {
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    const std::string path = folder.path() + "/run/" + std::to_string(::getpid()) + ".sock";
    EXPECT_EQ(server->socketPath(), path);
    struct stat status {};
    // lstat() looks at the entry itself, so a symbolic link to a socket would not pass the check
    // for one.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The .new name must not be left behind once the server is open under its .sock name.
    EXPECT_NE(::access((folder.path() + "/run/" + std::to_string(::getpid()) + ".new").c_str(), F_OK), 0);

    TestViewer viewer(path);
    viewer.sendSize(25, 80);
    // This pass accepts the viewer; without it the list below would hold just the listening
    // socket.
    takeKeys(*server);
    std::vector<pollfd> watched;
    server->addWaitDescriptors(watched);
    ASSERT_EQ(watched.size(), 2u);  // the listening socket and the viewer
    // Close-on-exec keeps these sockets out of programs the door starts, where an inherited copy
    // would hold a viewer's connection open after the door has closed it.
    for (const pollfd& p : watched) EXPECT_TRUE(::fcntl(p.fd, F_GETFD) & FD_CLOEXEC);

    server.reset();
    EXPECT_NE(::lstat(path.c_str(), &status), 0);
}

// From the moment the socket has a name, a second stop signal (the door's
// emergency way out) removes it, before the door has been told of it.
TEST(ConsoleSocket, ASecondStopSignalRemovesTheSocketFromItsFirstName) {
    TemporaryFolder folder;
    // The second signal ends the process that gets it, so a child takes it. The child leaves
    // through _exit(), which skips destructors and the test framework's own ending, so nothing but
    // the signal handling can have removed the socket.
    const pid_t child = ::fork();
    if (child == 0) {
        installSignalHandlers();
        try {
            const auto server = openTestServer(folder);
            ::raise(SIGHUP);
            ::raise(SIGHUP);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);  // survived the second signal
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The emergency way out must be an ordinary exit; a child killed by the signal itself fails
    // here. Codes 2 and 3 are the child's own reports, so another code means the handler ended it.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 2) << "no server";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the second signal did not end it";
    // The socket carries the number of the process that opened it, here the child's and not this
    // one's.
    const std::string prefix = folder.path() + "/run/" + std::to_string(child);
    EXPECT_NE(::access((prefix + ".sock").c_str(), F_OK), 0);
    EXPECT_NE(::access((prefix + ".new").c_str(), F_OK), 0);
}

// One row of the table. It also holds well-formed messages, which must leave the viewer attached,
// so that a server that dropped everybody would fail.
struct BadMessage {
    const char* name;
    std::vector<std::string> sends;  // each sent, then read by the door
    bool dropped;
    // Key events expected from the sends taken together. For a dropped viewer it stays 0: nothing
    // of a refused message may reach the door.
    std::size_t keys = 0;
};

// A viewer's first message has to be its size; keys before it get the viewer dropped. Rows that
// test something else start with this, so that they fail for their own reason.
std::string sized() { return vp::frame('S', vp::encodeSize({25, 80})); }

class ViewerMessage : public ::testing::TestWithParam<BadMessage> {};

TEST_P(ViewerMessage, OnlyWellFormedKeysAndSizesKeepAViewer) {
    const BadMessage& c = GetParam();
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    // A bystander that does nothing wrong. It shows that dropping its neighbour leaves the server
    // and the other connections working.
    TestViewer good(server->socketPath());
    good.sendSize(25, 80);
    TestViewer viewer(server->socketPath());
    std::size_t keys = 0;
    for (const std::string& bytes : c.sends) {
        viewer.sendBytes(bytes);
        // A pass after each piece makes the server read them apart, as happens when a frame is
        // split on its way.
        keys += takeKeys(*server).size();
    }
    // A close is noticed by reading up to the end of the stream, so receive() comes before
    // closedByDoor(), here and in the tests below.
    viewer.receive();
    EXPECT_EQ(viewer.closedByDoor(), c.dropped);
    EXPECT_EQ(keys, c.keys);
    // The door goes on: the other viewer still gets the screen.
    ScreenModel screen;
    screen.write("still served");
    server->present(screen);
    good.receiveAndApply();
    EXPECT_EQ(good.mirror.trimmedRowText(1), "still served");
    EXPECT_EQ(server->viewerCount(), c.dropped ? 1 : 2);
}

// The rows sit on both sides of each limit: 64 and 65 key bytes, 1000 and 1001 columns, sizes one
// byte shorter and longer than the right four. In a_frame_in_pieces the door reads K, then the
// length 3, then the three bytes of f2, and must come out with one key. The names become part of
// the test names, where letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerMessage,
    ::testing::Values(
        BadMessage{"unknown_kind", {sized() + vp::frame('X', "a")}, true},
        BadMessage{"a_door_message_from_a_viewer", {vp::frame('N', "")}, true},
        BadMessage{"empty_keys", {sized() + vp::frame('K', "")}, true},
        BadMessage{"keys_of_65_bytes", {sized() + vp::frame('K', std::string(65, 'a'))}, true},
        BadMessage{"keys_of_65_bytes_announced_only", {sized() + std::string("K\x00\x41", 3)}, true},
        BadMessage{"size_of_3_bytes", {vp::frame('S', std::string(3, '\x01'))}, true},
        BadMessage{"size_of_5_bytes", {vp::frame('S', std::string(5, '\x01'))}, true},
        BadMessage{"no_rows", {vp::frame('S', vp::encodeSize({0, 80}))}, true},
        BadMessage{"1001_columns", {vp::frame('S', vp::encodeSize({25, 1001}))}, true},
        BadMessage{"keys_before_a_size", {vp::frame('K', "a")}, true},
        BadMessage{"keys_of_64_bytes", {sized() + vp::frame('K', std::string(64, 'a'))}, false, 64},
        BadMessage{"size_1000_by_1000", {vp::frame('S', vp::encodeSize({1000, 1000}))}, false},
        BadMessage{"a_frame_in_pieces", {sized() + "K", std::string("\x00\x03", 2), f2}, false, 1},
        BadMessage{"hung_up_half_way", {sized() + "K\x00"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleSocket, EachViewerGetsAWholeScreenAtItsSizeThenOnlyChanges) {
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    TestViewer viewer(server->socketPath());
    viewer.sendSize(25, 80);
    takeKeys(*server);
    const auto greeting = viewer.receive();
    // Just the NODE greeting: the screen does not go out before present() is called.
    ASSERT_EQ(greeting.size(), 1u);
    ASSERT_EQ(greeting[0].kind, vp::nodeKind);
    EXPECT_EQ(vp::decodeNodeSummary(greeting[0].payload)->processId, ::getpid());

    ScreenModel screen;
    screen.write("first");
    server->present(screen);
    auto frames = viewer.receiveAndApply();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload[0], 1) << "the first screen is whole";
    EXPECT_TRUE(testing::sameCellsAndCursor(viewer.mirror, screen));

    screen.moveCursor(25, 1);
    screen.write("x");
    server->present(screen);
    frames = viewer.receiveAndApply();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload[0], 0);
    // One changed cell takes 10 bytes: flags and cursor 4, the run's row, column and count 3, the
    // cell 3.
    EXPECT_LT(frames[0].payload.size(), 20u);
    EXPECT_TRUE(testing::sameCellsAndCursor(viewer.mirror, screen));
    server->present(screen);
    EXPECT_TRUE(viewer.receive(20).empty()) << "nothing changed, nothing sent";

    viewer.sendSize(2, 10);  // a resize: a whole screen at the new size
    takeKeys(*server);
    // The screen is the same as before, yet it is sent: after a resize the server may not compare
    // with what the viewer had at its old size.
    server->present(screen);
    frames = viewer.receive();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload[0], 1);
    // Two rows of ten cells come to at most 4 + 2 * (3 + 30) = 70 bytes, so the size must stay
    // under 71.
    EXPECT_LT(frames[0].payload.size(), 4u + 2u * (3u + 10u * 3u) + 1u);
}

TEST(ConsoleSocket, TheSeventeenthViewerIsToldTheDoorIsFullAndClosed) {
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    std::vector<std::unique_ptr<TestViewer>> viewers;
    for (int i = 0; i < vp::maxViewers; ++i) {
        viewers.push_back(std::make_unique<TestViewer>(server->socketPath()));
        viewers.back()->sendSize(25, 80);
    }
    takeKeys(*server);  // a pass accepts 8 at most
    EXPECT_EQ(server->viewerCount(), 8);
    // The connections beyond the first 8 waited in the listening socket's queue; a second pass
    // takes them.
    takeKeys(*server);
    EXPECT_EQ(server->viewerCount(), vp::maxViewers);
    TestViewer lister(server->socketPath());  // tarquell --list, say: it never says its size
    TestViewer late(server->socketPath());
    late.sendSize(25, 80);
    takeKeys(*server);
    EXPECT_EQ(lister.receive().size(), 1u) << "a connection that is no viewer yet still gets NODE";
    const auto frames = late.receive();
    ASSERT_EQ(frames.size(), 2u);
    // The count in NODE is of the viewers attached, without the one being turned away, which then
    // gets the reason as a second frame before the close.
    EXPECT_EQ(vp::decodeNodeSummary(frames[0].payload)->viewers, vp::maxViewers);
    EXPECT_EQ(frames[1].kind, vp::busyKind);
    late.receive(20);
    EXPECT_TRUE(late.closedByDoor());
    EXPECT_EQ(server->viewerCount(), vp::maxViewers);
}

// A server on a clock of the test's: its bounds move only when the test says.
struct ClockedServer {
    using Clock = std::chrono::steady_clock;
    explicit ClockedServer(const TemporaryFolder& folder) {
        ViewerServerSettings settings;
        settings.folderPath = folder.path() + "/run";
        settings.user = ::geteuid();
        settings.processId = ::getpid();
        // The lambda keeps the address of this object, so a ClockedServer must stay where it was
        // built; moving it would leave the server reading the old one's clock.
        settings.now = [this] { return now; };
        std::string problem;
        server = ViewerServer::open(settings, problem);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // to open is thrown.
        if (!server) throw std::runtime_error(problem);
    }
    std::vector<pollfd> watched() const {
        std::vector<pollfd> entries;
        server->addWaitDescriptors(entries);
        return entries;
    }
    const pollfd* entryOf(int fd) const {
        // The returned pointer leads into this static list, which the next call refills. It is
        // good for a comparison with nullptr or a quick look, not for keeping.
        static std::vector<pollfd> entries;
        entries = watched();
        for (const pollfd& p : entries)
            if (p.fd == fd) return &p;
        return nullptr;
    }
    // Declared before the server on purpose: the clock then has its value before open() can ask
    // for the time, and is still there while the server is destroyed.
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    std::unique_ptr<ViewerServer> server;
};

// Cuts the keys into frames of the largest size allowed, since one longer frame would get the
// viewer dropped. 20000 keys make 313 frames, the last with 32 keys; an empty string makes none.
std::string keyFrames(const std::string& keys) {
    std::string bytes;
    for (std::size_t at = 0; at < keys.size(); at += vp::maxKeysLength)
        bytes += vp::frame(vp::keysKind, keys.substr(at, vp::maxKeysLength));
    return bytes;
}

std::string textOf(const std::vector<KeyEvent>& keys) {
    std::string text;
    for (const KeyEvent& key : keys) text += key.characters;
    return text;
}

// A paste far longer than a person types: the socket holds it back, the
// door takes it at its rate, every key arrives, in order.
TEST(ConsoleSocketBounds, AFloodOfKeysIsHeldInTheSocketAndArrivesWholeAtTheRate) {
    TemporaryFolder folder;
    ClockedServer clocked(folder);
    ViewerServer& server = *clocked.server;
    TestViewer viewer(server.socketPath());
    viewer.sendSize(25, 80);
    std::string paste;
    for (int i = 0; i < 20000; ++i) paste += static_cast<char>('a' + i % 26);
    // The whole paste, with 3 header bytes a frame nearly 21000 bytes, lies in the socket before
    // the server's first pass.
    viewer.sendBytes(keyFrames(paste));

    std::vector<KeyEvent> keys = takeKeys(server);
    EXPECT_EQ(keys.size(), 64u) << "at most 64 at once";
    EXPECT_TRUE(takeKeys(server).empty()) << "then none until time passes";
    EXPECT_GT(server.wakeWithinMs(), 0);
    // At 60 keys a second the next one is due after 1000 / 60 ms, which rounds up to 17.
    EXPECT_LE(server.wakeWithinMs(), 17);
    // Its keys held, the viewer is not read: nearly all of it waits in its socket.
    std::vector<pollfd> watched = clocked.watched();
    ASSERT_EQ(watched.size(), 2u);
    // A socket with unread bytes is ready at once in each poll. Watching it while its keys are
    // held would turn the door's wait into a busy loop.
    EXPECT_EQ(watched[1].events & POLLIN, 0);
    int queued = 0;
    ASSERT_EQ(::ioctl(watched[1].fd, FIONREAD, &queued), 0);
    EXPECT_GT(queued, 20000 - 1000);

    clocked.now += std::chrono::seconds(1);
    const auto second = takeKeys(server);
    EXPECT_EQ(second.size(), 60u) << "60 a second";
    keys.insert(keys.end(), second.begin(), second.end());
    // The console's room bounds it too.
    clocked.now += std::chrono::seconds(1);
    std::size_t taken = 0;
    // The second argument limits how many keys the call may hand over. The keys it leaves must
    // come in later passes, which the comparison with the whole paste checks.
    server.takeKeys([&](KeyEvent& key) { keys.push_back(key), ++taken; }, 5);
    EXPECT_EQ(taken, 5u);
    // About 332 passes are enough at 60 keys each; the limit of 1000 ends the loop if keys were
    // lost.
    for (int pass = 0; pass < 1000 && keys.size() < paste.size(); ++pass) {
        clocked.now += std::chrono::seconds(1);
        const auto more = takeKeys(server);
        keys.insert(keys.end(), more.begin(), more.end());
    }
    EXPECT_EQ(textOf(keys), paste);
    // The mark tells viewer keys from those of the door's own terminal, which may do more, as the
    // Alt-D test shows.
    EXPECT_TRUE(std::all_of(keys.begin(), keys.end(), [](const KeyEvent& k) { return k.fromViewer; }));
    // With no keys held and no connection waiting to give its size there is no deadline, and -1 is
    // what poll() takes as an endless wait.
    EXPECT_EQ(server.wakeWithinMs(), -1) << "nothing left to wait for";
}

TEST(ConsoleSocketBounds, ViewersTakeTurns) {
    TemporaryFolder folder;
    ClockedServer clocked(folder);
    TestViewer first(clocked.server->socketPath()), second(clocked.server->socketPath());
    first.sendSize(25, 80);
    second.sendSize(25, 80);
    // Both must be attached before keys are sent, so that one pass finds the two of them with keys
    // waiting.
    takeKeys(*clocked.server);
    first.sendBytes(keyFrames(std::string(200, 'a')));
    second.sendBytes(keyFrames(std::string(200, 'b')));
    const std::string text = textOf(takeKeys(*clocked.server));
    // Each viewer has 200 keys, enough to fill the 64 of a pass alone. Shared in turn they get 32
    // each, so one that pastes cannot shut the other out.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 32);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), 32);
}

TEST(ConsoleSocketBounds, AViewerWhoseKeysArriveFarFasterThanAnyoneTypesIsDropped) {
    TemporaryFolder folder;
    ClockedServer clocked(folder);
    TestViewer typist(clocked.server->socketPath()), flood(clocked.server->socketPath());
    typist.sendSize(25, 80);
    flood.sendSize(25, 80);
    takeKeys(*clocked.server);
    flood.receive();
    // 71680 keys in one go. The paste of 20000 above is held and served; this one is past what the
    // server puts up with, and none of its keys may reach the door, not even those already read.
    flood.sendBytes(keyFrames(std::string(70 * 1024, 'x')));
    typist.sendKeys("k");
    const std::string text = textOf(takeKeys(*clocked.server));
    EXPECT_EQ(text.find('x'), std::string::npos);
    EXPECT_EQ(text, "k");
    const auto frames = flood.receive();
    ASSERT_FALSE(frames.empty());
    // The message that turns away a late viewer also carries the reason for a drop, so the viewer
    // can show why it was closed.
    EXPECT_EQ(frames.back().kind, vp::busyKind);
    EXPECT_EQ(frames.back().payload, "dropped: this viewer's keys arrive far faster than anyone types");
    EXPECT_EQ(clocked.server->viewerCount(), 1);
}

TEST(ConsoleSocketBounds, AHungUpConnectionIsDroppedInThePassThatFindsIt) {
    TemporaryFolder folder;
    ClockedServer clocked(folder);
    ::signal(SIGPIPE, SIG_IGN);  // as the door's signal handling does: NODE goes to a closed socket
    {
        // The viewer connects, sends and closes before the server has accepted it. The kernel
        // keeps the connection and its bytes in the listening queue, so the pass below meets the
        // size, the key and the hang-up together.
        TestViewer gone(clocked.server->socketPath());
        gone.sendSize(25, 80);
        gone.sendKeys("q");
    }
    EXPECT_EQ(textOf(takeKeys(*clocked.server)), "q") << "what it sent before it hung up still counts";
    EXPECT_EQ(clocked.watched().size(), 1u) << "only the listening socket is left";
}

TEST(ConsoleSocketBounds, ConnectionsWithoutASizeAreBoundedAndClosedAfterTwoSeconds) {
    TemporaryFolder folder;
    ClockedServer clocked(folder);
    ViewerServer& server = *clocked.server;
    std::vector<std::unique_ptr<TestViewer>> silent;
    // Passes after 8, 16, 24 and 32 connections take those in; the pass after the loop takes the
    // 33rd, one more than may wait.
    for (int i = 0; i < 33; ++i) {
        silent.push_back(std::make_unique<TestViewer>(server.socketPath()));
        if (i % 8 == 7) takeKeys(server);  // 8 accepted per pass
    }
    takeKeys(server);
    const auto first = silent.front()->receive();
    // The newcomer is let in and the oldest waiting connection gives way: it gets the reason after
    // its NODE. Silent connections therefore cannot keep a real viewer from reaching the door.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].kind, vp::busyKind);
    EXPECT_EQ(first[1].payload, "the door has 32 connections waiting to attach, the most it holds; try again");
    EXPECT_EQ(silent[1]->receive().size(), 1u) << "the others wait, NODE sent";
    EXPECT_FALSE(silent[1]->closedByDoor());
    // The clock has not moved since the connections were accepted, so the full two seconds remain.
    EXPECT_EQ(server.wakeWithinMs(), 2000);

    TestViewer viewer(server.socketPath());  // a real viewer among them gets in at once
    viewer.sendSize(25, 80);
    clocked.now += std::chrono::milliseconds(1500);
    takeKeys(server);
    EXPECT_EQ(server.viewerCount(), 1);
    // 1500 + 500 ms is exactly two seconds after the silent ones were accepted: the limit takes
    // effect when it is reached, not a moment later. The real viewer has given its size and is no
    // longer subject to it.
    clocked.now += std::chrono::milliseconds(500);
    takeKeys(server);
    silent[1]->receive();
    EXPECT_TRUE(silent[1]->closedByDoor());
    silent.back()->receive();
    EXPECT_TRUE(silent.back()->closedByDoor());
    EXPECT_EQ(clocked.watched().size(), 2u) << "the listening socket and the viewer";
    EXPECT_EQ(server.viewerCount(), 1);
}

// Accept failing for want of descriptors leaves the listening socket
// readable: it is not watched for a second, so the door does not spin.
TEST(ConsoleSocketBounds, OutOfDescriptorsTheListeningSocketRestsASecond) {
    TemporaryFolder folder;
    ClockedServer clocked(folder);
    ViewerServer& server = *clocked.server;
    TestViewer waiting(server.socketPath());
    // The listening socket is the first entry, and the only one while nothing has been accepted.
    const int listening = clocked.watched().front().fd;
    std::vector<pollfd> watched = clocked.watched();
    ASSERT_EQ(::poll(watched.data(), watched.size(), 1000), 1);
    // The server learns of the waiting connection here, before the limit is lowered, so that its
    // next takeKeys() does try to accept.
    server.waitDescriptorsReady(watched);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest free number. With the limit set to it, open descriptors go on
    // working and a new one is refused: if 9 is the lowest free, 0 to 8 stay usable and accept()
    // fails for want of a 9.
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    server.takeKeys([](KeyEvent&) {});
    // Restored before the results are looked at, so that neither the checks nor later tests run
    // short of descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(clocked.entryOf(listening), nullptr);
    EXPECT_EQ(server.wakeWithinMs(), 1000);
    clocked.now += std::chrono::seconds(1);
    ASSERT_NE(clocked.entryOf(listening), nullptr);
    takeKeys(server);
    EXPECT_EQ(waiting.receive().size(), 1u) << "accepted once descriptors are free again";
}

TEST(ConsoleSocket, AViewerThatReadsNothingIsSkippedThenRedrawnWhole) {
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    TestViewer stalled(server->socketPath());
    stalled.sendSize(25, 80);
    takeKeys(*server);
    stalled.receive();
    ScreenModel screen;
    std::size_t offered = 0;
    // Each present() changes one row and would cost 4 + 3 + 240 = 247 bytes, nearly 5 million over
    // the loop, far more than a socket buffers. A server that blocked would hang here, since the
    // reader is this same thread.
    for (int i = 0; i < 20000; ++i) {
        screen.moveCursor(i % 24 + 1, 1);
        screen.setColour(i % 16, i % 8);
        screen.write(std::string(80, static_cast<char>('a' + i % 26)));
        offered += 4 + 3 + 80 * 3;
        server->present(screen);  // never blocks
    }
    // What waited for the viewer is the kernel's buffer and at most one frame.
    std::size_t received = 0;
    std::vector<vp::Frame> frames;
    // Reading makes room, and present() then lets the server use it: it sends nothing more to the
    // stalled viewer unless called. The loop ends when a read brings nothing, which means the
    // viewer has caught up.
    for (auto more = stalled.receiveAndApply(50); !more.empty(); more = stalled.receiveAndApply(50)) {
        for (const auto& f : more) received += f.payload.size();
        frames.insert(frames.end(), more.begin(), more.end());
        server->present(screen);
    }
    // Updates were skipped and not queued: less than a quarter of what was offered ever arrived.
    EXPECT_LT(received, offered / 4);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const vp::Frame& f) { return f.payload[0] == 1; }))
        << "it catches up with a whole redraw";
    // Skipping is harmless because a whole redraw replaces what the viewer missed; in the end its
    // mirror equals the current screen.
    EXPECT_TRUE(testing::sameCellsAndCursor(stalled.mirror, screen));
}

TEST(ConsoleSocket, AnotherUserIsClosedOutBeforeAByte) {
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    // Open the way to the socket, so that only the door's own check is left.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod((folder.path() + "/run").c_str(), 0711), 0);
    ASSERT_EQ(::chmod(server->socketPath().c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once setuid() has given up root, setgid() would be refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        TestViewer stranger(server->socketPath());
        if (!stranger.connected()) ::_exit(4);
        stranger.sendSize(25, 80);
        const auto frames = stranger.receive(2000);
        ::_exit(frames.empty() && stranger.closedByDoor() ? 0 : 5);
    }
    int status = 0;
    // The child waits for an answer from the server that lives in this process, so a blocking
    // waitpid() would leave both waiting. The loop serves the socket and looks for the child's end
    // in turn, for about three seconds.
    for (int i = 0; i < 300 && ::waitpid(child, &status, WNOHANG) == 0; ++i) {
        takeKeys(*server);
        ::usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    // 0 stands for closed without a byte. 3 means the change of user failed, 4 that the socket was
    // out of reach, 5 that something was sent or the connection stayed open.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(server->viewerCount(), 0);
}

TEST(ConsoleSocket, AnAdmittedGroupsMemberAttachesToAGroupFolderAndSocket) {
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    TemporaryFolder parent;
    // Others need search permission on the parent folder to reach the run folder inside it; 0711
    // gives that without letting them list it.
    ASSERT_EQ(::chmod(parent.path().c_str(), 0711), 0);
    constexpr gid_t group = 4343;  // no one's group but the test's
    ViewerServerSettings settings{parent.path() + "/run", ::geteuid(), group, ::getpid()};
    std::string problem;
    auto server = ViewerServer::open(settings, problem);
    ASSERT_TRUE(server) << problem;
    struct stat folder {}, socket {};
    ASSERT_EQ(::stat(settings.folderPath.c_str(), &folder), 0);
    ASSERT_EQ(::lstat(server->socketPath().c_str(), &socket), 0);
    // The group may enter and list the folder but not write in it, so its members cannot remove or
    // replace the socket. Connecting takes write permission on the socket itself, hence 0660
    // there.
    EXPECT_EQ(folder.st_mode & 07777, 0750u);
    EXPECT_EQ(folder.st_gid, group);
    EXPECT_EQ(socket.st_mode & 0777, 0660u);
    EXPECT_EQ(socket.st_gid, group);
    // A member (by its group) gets the door's NODE; anyone else nothing.
    const auto connectAs = [&](gid_t gid) {
        const pid_t child = ::fork();
        if (child == 0) {
            // setgroups() replaces root's extra groups, which the child would otherwise keep and
            // which could open the folder to it. Groups, then group, then user: the first two need
            // root.
            const gid_t groups[] = {gid};
            if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(65534) != 0) ::_exit(3);
            TestViewer viewer(server->socketPath());
            if (!viewer.connected()) ::_exit(4);
            const auto frames = viewer.receive(2000);
            ::_exit(frames.empty() ? 1 : frames[0].kind == vp::nodeKind ? 0 : 5);
        }
        int status = 0;
        for (int i = 0; i < 300 && ::waitpid(child, &status, WNOHANG) == 0; ++i) {
            takeKeys(*server);
            ::usleep(10000);
        }
        // The child's own code, or -1 if it did not exit by itself: 0 for NODE, 1 for a connection
        // that got nothing, 4 for one that could not be made.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(connectAs(group), 0) << "a member of the admitted group";
    // The run folder gives others no access, so connect() fails before the door hears of it.
    EXPECT_EQ(connectAs(65534), 4) << "another user outside the group does not reach the socket";
}

// A folder made before TARQUELL_ATTACH_GROUP was set keeps the group out:
// the door says so, and serves its own user as before.
TEST(ConsoleSocket, AnOlderFolderWithoutTheGroupsAccessIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another group needs root";
    TemporaryFolder parent;
    constexpr gid_t group = 4343;
    ViewerServerSettings settings{parent.path() + "/run", ::geteuid(), group, ::getpid()};
    // Made by hand with the owner's access alone, so that open() finds a folder already there and
    // does not create its own with the group's rights.
    ASSERT_EQ(::mkdir(settings.folderPath.c_str(), 0700), 0);
    std::string problem;
    auto server = ViewerServer::open(settings, problem);
    ASSERT_TRUE(server) << problem;
    // The problem is reported in the notice and not as a failure to open, since the door's own
    // user can still attach.
    EXPECT_EQ(server->notice(), settings.folderPath + ": an older run folder without access for group 4343, whose "
                                "members cannot attach (chgrp 4343 and chmod 750 it, or remove it)");
    // The first server has to go before the next one opens: both belong to this process and so
    // take the same socket name.
    server.reset();
    // A user of -1 tells chown() to leave the owner as it is and change the group alone.
    ASSERT_EQ(::chown(settings.folderPath.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(settings.folderPath.c_str(), 0750), 0);
    server = ViewerServer::open(settings, problem);
    ASSERT_TRUE(server) << problem;
    EXPECT_EQ(server->notice(), "");
}

TEST(ConsoleSocketSettings, AnAttachGroupMustExistAndHoldTheDoorsUser) {
    const struct {
        const char* group;
        bool served;
    } cases[] = {{"", true}, {"no-such-group-for-tarquell", false}, {"nogroup", false}};
    // The environment belongs to the whole process, so the variable is removed after the loop. The
    // checks are EXPECT and not ASSERT, which would return early and leave it set for later tests.
    for (const auto& c : cases) {
        ::setenv("TARQUELL_ATTACH_GROUP", c.group, 1);
        std::string problem;
        const auto settings = ViewerServer::settingsForProcess(problem);
        EXPECT_EQ(settings.has_value(), c.served) << c.group << ": " << problem;
        if (!c.served) {
            // The message has to name the variable, as that is where the person running the door
            // can put it right.
            EXPECT_NE(problem.find("TARQUELL_ATTACH_GROUP"), std::string::npos) << problem;
        }
    }
    ::unsetenv("TARQUELL_ATTACH_GROUP");
}

TEST(ConsoleSocket, TheEndingFollowsTheLastScreenAndClosesEveryViewer) {
    TemporaryFolder folder;
    auto server = openTestServer(folder);
    TestViewer viewer(server->socketPath());
    viewer.sendSize(25, 80);
    takeKeys(*server);
    viewer.receive();
    ScreenModel screen;
    screen.write("Carrier Dropped");
    // Sends the last screen, then the ending, then closes. In another order the viewer would lose
    // the final picture or the reason for the end.
    server->announceEnding(screen, {20, "carrier lost: the caller has hung up"});
    const auto frames = viewer.receiveAndApply();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(viewer.mirror.trimmedRowText(1), "Carrier Dropped");
    const auto ending = vp::decodeEnding(frames[1].payload);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 20);
    EXPECT_EQ(ending->text, "carrier lost: the caller has hung up");
    viewer.receive(20);
    EXPECT_TRUE(viewer.closedByDoor());
}

// Waits that poll the console socket for real and move the fake clock on
// when nothing came; `atWait` plays the viewers' part before each one.
class ViewerWaiter : public Waiter {
public:
    ViewerWaiter(testing::FakePlatform& fake, ViewerServer& server) : fake_(fake), server_(server) {}
    void wait(int, int timeoutMs) override {
        ++waits;
        // A door that never finishes would loop here without end; the exception turns that into a
        // failed test.
        if (waits > 100) throw testing::WouldWaitForever{};
        // Runs before the descriptors are collected, so what the viewers do here can be found by
        // this same wait.
        if (atWait) atWait(waits);
        fake_.line.applyDueChanges();
        std::vector<pollfd> watched;
        server_.addWaitDescriptors(watched);
        // Up to 100 ms of real time for the socket. If something came, the fake clock stands
        // still, so a key uses up none of the door's time limits.
        if (::poll(watched.data(), watched.size(), 100) > 0) {
            server_.waitDescriptorsReady(watched);
            return;
        }
        // A wait without a limit counts as one second, so that the door's timed checks still make
        // progress.
        fake_.clock.advanceMilliseconds(timeoutMs < 0 ? 1000 : timeoutMs);
    }
    void waitForRoom(int fd, int timeoutMs) override { wait(fd, timeoutMs); }
    bool stopRequested() override { return false; }
    std::function<void(int)> atWait;
    int waits = 0;

private:
    testing::FakePlatform& fake_;
    ViewerServer& server_;
};

// A door on fakes whose console is headless and served to viewers only.
class ViewerRun : public ::testing::Test {
protected:
    ViewerRun() {
        console.serveViewers(server.get());
        console.reportSink = [this](std::string_view line) { reports.emplace_back(line); };
        testing::writeRemoteCallerFiles(fake.files, "LEVELS", "10", {{15, "20"}});
    }
    // Runs before the members are destroyed, so the console lets go of the server while both are
    // whole.
    ~ViewerRun() override { console.serveViewers(nullptr); }
    int run() { return runDoor(session, "door.cfg"); }
    std::string shown() const { return console.screen().text(); }

    // The order of these members matters: the server makes its socket in the folder, the waiter
    // refers to the fakes and the server, and the session takes the console and the waiter.
    // Destruction runs the other way, so nothing outlives what it refers to.
    TemporaryFolder folder;
    std::unique_ptr<ViewerServer> server = openTestServer(folder);
    testing::FakePlatform fake;
    TerminalConsole console{-1, -1};
    ViewerWaiter waiter{fake, *server};
    DoorSession session{Platform{console, fake.clock, fake.files, waiter, fake.line, fake.line, fake.shell}};
    std::vector<std::string> reports;
};

struct WaitStep {
    std::string screenShows;  // at this wait
    std::string keys;         // then sent by the viewer
};

// One row is a whole run of the door, with one step for each wait it makes. The run must wait
// exactly as often as there are steps, so a wait added to the door's path shows up here.
struct WaitCase {
    const char* name;
    bool clearToSendHeldLow;
    std::vector<WaitStep> steps;  // the last sends F10
    int status;
    std::vector<std::string> callerSaw;
};

// ViewerRun is already a test fixture, so the parameters come in through WithParamInterface;
// TestWithParam would bring in the Test base a second time.
class ViewerKeysInWaits : public ViewerRun, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ViewerKeysInWaits, AreServedWhereTheDoorWaits) {
    const WaitCase& c = GetParam();
    fake.line.clearToSend = !c.clearToSendHeldLow;
    TestViewer viewer(server->socketPath());
    viewer.sendSize(25, 80);
    waiter.atWait = [&](int n) {
        // The ASSERT leaves just this lambda, not the test. The door goes on waiting without keys
        // until ViewerWaiter's limit of 100 ends the run.
        ASSERT_LE(static_cast<std::size_t>(n), c.steps.size()) << "the door waited again after F10";
        // Waits are counted from 1, the steps from 0. The screen is checked before the keys go
        // out, so it is the state in which the door was waiting that is compared.
        const WaitStep& step = c.steps[n - 1];
        EXPECT_NE(shown().find(step.screenShows), std::string::npos) << "wait " << n << ":\n" << shown();
        viewer.sendKeys(step.keys);
    };
    EXPECT_EQ(run(), c.status);
    EXPECT_EQ(waiter.waits, static_cast<int>(c.steps.size()));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "the sysop has sent the caller back to the BBS");
    for (const std::string& text : c.callerSaw) EXPECT_NE(fake.line.sent().find(text), std::string::npos) << text;
}

// Traced for "user_record": at the prompt F2 opens the record, at the second wait x closes it, at
// the third the screen says resumed and F10 ends the run with status 20. The chat row does the
// same with F7 to open, "hi" typed and shown, and F8 to close. Each row proves that a different
// wait of the door listens to viewers.
INSTANTIATE_TEST_SUITE_P(
    Waits, ViewerKeysInWaits,
    ::testing::Values(
        WaitCase{"clear_to_send_held_low", true, {{"", f10}}, 20, {"Sysop has requested"}},
        WaitCase{"continue_prompt", false, {{"Press [ENTER]", f10}}, 20, {"Sysop has requested"}},
        WaitCase{"user_record", false, {{"Press [ENTER]", f2}, {"[Press any Key]", "x"}, {"resumed", f10}}, 20,
                 {"views your user record", "Sysop is finished"}},
        WaitCase{"chat", false, {{"Press [ENTER]", f7}, {"press F8 to exit", "hi"}, {"hi", f8}, {"Deactivated", f10}},
                 20, {"Sysop CHAT active", "hi", "Deactivated"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerRun, AltDFromAViewerIsNoHotKeyEvenWhereTheLocalOneIs) {
    // Allowed on purpose: if the shell still does not run, it is because the key came from a
    // viewer and not because the key is switched off.
    session.shellKeyAllowed = true;
    TestViewer viewer(server->socketPath());
    viewer.sendSize(25, 80);
    // Escape followed by d is how a terminal sends Alt-D. The literal is split since d is a hex
    // digit and would become part of the escape. F10 at the later waits ends the run.
    waiter.atWait = [&](int n) { viewer.sendKeys(n == 1 ? std::string("\x1b" "d") : f10); };
    EXPECT_EQ(run(), 20);
    EXPECT_EQ(fake.shell.runs, 0);
    KeyEvent localAltD{"\0\x20", 32, shift::alt};
    EXPECT_TRUE(noteHotKey(session, localAltD)) << "the door's own terminal keeps Alt-D";
}

TEST_F(ViewerRun, TheRecordDisplayEndsWhenItsOnlyViewerLeavesAndAnotherMayAttach) {
    // Held by pointer so that the viewer can hang up in the middle of the run, from inside a wait.
    auto first = std::make_unique<TestViewer>(server->socketPath());
    first->sendSize(25, 80);
    std::unique_ptr<TestViewer> second;
    waiter.atWait = [&](int n) {
        if (n == 1) first->sendKeys(f2);
        if (n == 2) {
            EXPECT_NE(shown().find("[Press any Key]"), std::string::npos);
            first.reset();  // hangs up in the middle of the display
        }
        if (n == 3) {
            // With nobody left to press a key the display must end by itself, or the caller would
            // be kept waiting; the door is back at its prompt by this wait.
            EXPECT_NE(shown().find("resumed"), std::string::npos);
            // The new viewer connects, gives its size and presses F10 before the server looks at
            // its socket again. The door takes it in without having been told to expect one.
            second = std::make_unique<TestViewer>(server->socketPath());
            second->sendSize(25, 80);
            second->sendKeys(f10);
        }
    };
    EXPECT_EQ(run(), 20);
    EXPECT_NE(fake.line.sent().find("Sysop is finished"), std::string::npos);
}

}  // namespace
}  // namespace tarquell
