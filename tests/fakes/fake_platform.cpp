/*
 * Stands in for files and waiting without touching the disk or really sleeping. Files are strings
 * in a map keyed by path. A wait jumps the fake clock to the nearest of the next key, the next
 * line change, the stop signal and the time-out, so minutes of idling pass at once.
 */
#include "tests/fakes/fake_platform.hpp"

#include <algorithm>
#include <limits>

namespace tarquell::testing {

std::string FakeFiles::readFile(const std::string& path, std::size_t limit) {
    if (path.empty()) throw DoorError{errors::badFileNameOrNumber};
    // Looked up before the file itself, so a test can make a path fail whether or not it exists in
    // `files`.
    if (auto failure = failures.find(path); failure != failures.end()) throw DoorError{failure->second, path};
    auto file = files.find(path);
    if (file == files.end()) throw DoorError{errors::fileNotFound, path};
    return file->second.substr(0, limit);
}

void FakeFiles::appendToFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) throw DoorError{errors::badFileNameOrNumber};
    if (auto failure = failures.find(path); failure != failures.end()) throw DoorError{failure->second, path};
    std::string& file = files[path];
    // Appended text starts on a new line: "abc" followed by "def" becomes "abc\r\ndef". Nothing is
    // added to an empty file or after a lone CR or LF.
    if (!bytes.empty() && !file.empty() && file.back() != '\n' && file.back() != '\r') file += "\r\n";
    file += bytes;
}

std::vector<std::string> FakeFiles::fileNamesIn(const std::string& folder) {
    // The added slash keeps "run" from matching "runs/a". For "run", "run/a" gives "a", while
    // "run/x/b" is skipped because its rest still holds a slash.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> names;
    for (const auto& [path, content] : files) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = path.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
}

void FakeWaiter::wait(int lineDescriptor, int timeoutMs) {
    // Changes fall due with time, whether the door still reads the line or not.
    line_.applyDueChanges();
    sleep(lineDescriptor == FakeLine::descriptorNumber && !line_.input.empty(), timeoutMs);
}

void FakeWaiter::waitForRoom(int outputDescriptor, int timeoutMs) {
    line_.applyDueChanges();
    sleep(outputDescriptor == FakeLine::descriptorNumber && line_.room != 0, timeoutMs);
}

void FakeWaiter::sleep(bool ready, int timeoutMs) {
    ++waits;
    constexpr int spinLimit = 10000;
    if (ready) {
        // Counts ready returns in a row; the 10001st throws. A wait that is not ready starts the
        // count again.
        if (++immediateReturns_ > spinLimit) throw WouldSpin{};
        return;
    }
    immediateReturns_ = 0;
    const long long now = clock_.milliseconds();
    long long next = std::numeric_limits<long long>::max();
    // The line's scheduled changes stand for its modem lines too, which a
    // real wait reads again at its bound: they end any wait.
    for (long long due : {console_.nextChangeDue(), line_.nextChangeDue(), stopDueMs_})
        if (due >= 0) next = std::min(next, due);
    // A negative time-out sets no bound; if nothing is scheduled either, `next` keeps its maximum
    // and the wait throws.
    if (timeoutMs >= 0) next = std::min(next, now + timeoutMs);
    if (next == std::numeric_limits<long long>::max())
        throw WouldWaitForever{};
    // The clock never goes back: a due time already past, such as a stop that has arrived, ends
    // the wait where it stands.
    if (next > now) clock_.setMilliseconds(next);
}

bool FakeWaiter::stopRequested() { return stopDueMs_ >= 0 && clock_.milliseconds() >= stopDueMs_; }

FakePlatform::FakePlatform() { clock.set(1993, 6, 15, 10, 0, 0); }

Platform FakePlatform::platform() {
    // The line is passed twice, as serial device and as port I/O, so bytes and modem registers act
    // on one state.
    return Platform{console, clock, files, waiter, line, line, shell};
}

}  // namespace tarquell::testing
