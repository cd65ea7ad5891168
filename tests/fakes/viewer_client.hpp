#pragma once
// The far end of a console socket for tests: a temporary run folder, a
// server in it, and viewers that connect, send frames and read what the
// door sends.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/platform/console/viewer_protocol.hpp"
#include "src/platform/console/viewer_server.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell::testing {

// Whether two screens show the same: every cell and the cursor.
bool sameCellsAndCursor(const ScreenModel& a, const ScreenModel& b);

// A fresh folder under the system's temporary folder, removed with what is in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A server of this process, in a run folder inside `parent`.
std::unique_ptr<ViewerServer> openTestServer(const TemporaryFolder& parent);

class TestViewer {
public:
    explicit TestViewer(const std::string& socketPath);
    bool connected() const { return socket_.valid(); }
    void sendBytes(const std::string& bytes);
    void send(std::uint8_t kind, const std::string& payload) { sendBytes(viewer_protocol::frame(kind, payload)); }
    void sendSize(int rows, int columns) { send(viewer_protocol::sizeKind, viewer_protocol::encodeSize({rows, columns})); }
    void sendKeys(const std::string& keys) { send(viewer_protocol::keysKind, keys); }
    // The frames that have arrived, waiting up to `waitMs` for the first.
    std::vector<viewer_protocol::Frame> receive(int waitMs = 200);
    // True once the door has closed the connection (seen by receive).
    bool closedByDoor() const { return closed_; }
    // Applies every SCREEN received to this viewer's copy of the screen.
    ScreenModel mirror;
    std::vector<viewer_protocol::Frame> receiveAndApply(int waitMs = 200);
    int descriptor() const { return socket_.get(); }

private:
    OwnedDescriptor socket_;
    std::string pending_;
    bool closed_ = false;
};

}  // namespace tarquell::testing
