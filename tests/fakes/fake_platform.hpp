#pragma once
// Every platform service on fakes, ready to build a DoorSession on.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "src/door_error.hpp"
#include "src/platform/platform.hpp"
#include "tests/fakes/fake_clock.hpp"
#include "tests/fakes/fake_console.hpp"
#include "tests/fakes/fake_line.hpp"

namespace tarquell::testing {

// Thrown by a wait that nothing could ever end: the door would hang. Not a
// std::exception, so the door's own catch ladder lets it through to the test.
struct WouldWaitForever {};
// Thrown when waits keep returning at once without the clock moving: the
// door would spin.
struct WouldSpin {};

class FakeFiles : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, int> failures;  // path -> error code its use raises
    std::string readFile(const std::string& path, std::size_t limit) override;
    void appendToFile(const std::string& path, std::string_view bytes) override;
    // The last parts of the paths in `files` directly inside the folder.
    std::vector<std::string> fileNamesIn(const std::string& folder) override;
};

// A wait moves the fake clock to the next scheduled key or line change, or
// by the time-out; a wait that nothing could ever end fails the test. A wait
// that watches the line returns at once while the caller's bytes wait on
// it, as poll() does.
class FakeWaiter : public Waiter {
public:
    FakeWaiter(FakeClock& clock, FakeConsole& console, FakeLine& line)
        : clock_(clock), console_(console), line_(line) {}
    void wait(int lineDescriptor, int timeoutMs) override;
    // Returns at once while the line has room, as poll() does.
    void waitForRoom(int outputDescriptor, int timeoutMs) override;
    bool stopRequested() override;
    void setStopStatus(int status) override { stopStatus = status; }
    int stopStatus = 1;  // what a second stop signal would end the door with
    // A stop signal arrives `afterSeconds` from now.
    void stopAfter(double afterSeconds) { stopDueMs_ = clock_.milliseconds() + static_cast<long long>(afterSeconds * 1000); }
    int waits = 0;

private:
    // Returns at once (`ready`), failing a test that would spin, or moves
    // the clock to the next change or the time-out.
    void sleep(bool ready, int timeoutMs);

    FakeClock& clock_;
    FakeConsole& console_;
    FakeLine& line_;
    long long stopDueMs_ = -1;
    int immediateReturns_ = 0;  // in a row, without the clock moving
};

class FakeShell : public CommandShell {
public:
    void run() override {
        ++runs;
        if (whileRunning) whileRunning();
    }
    int runs = 0;
    // What the sysop does in the shell (look at the screen, throw the error
    // of a shell that cannot start, ...).
    std::function<void()> whileRunning;
};

struct FakePlatform {
    FakePlatform();
    Platform platform();

    FakeClock clock;
    FakeConsole console{clock};
    FakeFiles files;
    FakeLine line{clock};
    FakeWaiter waiter{clock, console, line};
    FakeShell shell;
};

}  // namespace tarquell::testing
