/*
 * Drives a viewer server over a real Unix-domain socket from inside the test process. A temporary
 * folder holds the server's run folder, and a TestViewer connects to a socket path, sends raw
 * bytes or frames and gathers what comes back. Received bytes collect in a buffer until they make
 * whole frames, and screen frames can be replayed onto a mirror to compare with another screen.
 */
#include "tests/fakes/viewer_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tarquell::testing {

namespace vp = viewer_protocol;

bool sameCellsAndCursor(const ScreenModel& a, const ScreenModel& b) {
    for (int row = 1; row <= ScreenModel::rows; ++row)
        for (int column = 1; column <= ScreenModel::columns; ++column)
            if (a.cell(row, column) != b.cell(row, column)) return false;
    return a.cursorRow() == b.cursorRow() && a.cursorColumn() == b.cursorColumn() &&
           a.cursorVisible() == b.cursorVisible();
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp overwrites the six X's in this string, so the final path is known only after the
    // call.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarquell-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code form reports failure without a filesystem exception, which must not leave a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<ViewerServer> openTestServer(const TemporaryFolder& parent) {
    ViewerServerSettings settings;
    settings.folderPath = parent.path() + "/run";
    settings.user = ::geteuid();
    settings.processId = ::getpid();
    std::string problem;
    auto server = ViewerServer::open(settings, problem);
    if (!server) throw std::runtime_error("no test server: " + problem);
    return server;
}

TestViewer::TestViewer(const std::string& socketPath) {
    socket_ = OwnedDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so copying one byte less than the field holds leaves a terminating
    // NUL.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // A failed connection does not throw; it empties the descriptor, and connected() then tells
    // the test.
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) socket_.reset();
}

void TestViewer::sendBytes(const std::string& bytes) {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and could end the whole
    // test run.
    if (::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        closed_ = true;
}

std::vector<vp::Frame> TestViewer::receive(int waitMs) {
    std::vector<vp::Frame> frames;
    pollfd readable{socket_.get(), POLLIN, 0};
    // Waits up to waitMs until a whole frame is in, then only drains what is already there. A
    // partial frame starts a fresh wait, so a call can last longer than waitMs; its bytes stay in
    // pending_ for the next round or call.
    while (!closed_ && ::poll(&readable, 1, frames.empty() ? waitMs : 0) > 0) {
        char buffer[65536];
        const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) {
            // Zero bytes means an orderly close. Other errors, such as nothing left to read, end
            // this call but leave the viewer open.
            closed_ = got == 0 || errno == ECONNRESET;
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        vp::takeFrames(pending_, [](std::uint8_t, std::size_t) { return true; }, frames);
    }
    return frames;
}

std::vector<vp::Frame> TestViewer::receiveAndApply(int waitMs) {
    std::vector<vp::Frame> frames = receive(waitMs);
    // Frames are applied in order of arrival. Those fetched through plain receive() never reach
    // the mirror, so a test that compares screens should use this method throughout.
    for (const vp::Frame& frame : frames)
        if (frame.kind == vp::screenKind && !vp::applyScreenChanges(frame.payload, mirror))
            throw std::runtime_error("malformed SCREEN");
    return frames;
}

}  // namespace tarquell::testing
