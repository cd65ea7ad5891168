/*
 * Sets up a door session on fake devices and writes the files it reads. For a whole run,
 * localCaller() or remoteCaller() stores door.cfg and DOOR.SYS before run() starts the door;
 * prepareSession() instead fills in session fields directly, for tests of single parts. All of
 * them share one fake platform.
 */
#include "tests/fakes/door_fixture.hpp"

#include <utility>

#include "src/startup/start_door.hpp"
#include "src/terminal/output.hpp"

namespace tarquell::testing {

std::string doorSys(const std::map<int, std::string>& lines, int lineCount) {
    std::string text;
    for (int n = 1; n <= lineCount; ++n) {
        auto line = lines.find(n);
        // A number missing from the map still yields an empty line, so line n stays line n. Keys
        // outside 1 to `lineCount` are ignored.
        text += (line == lines.end() ? "" : line->second) + "\r\n";
    }
    return text;
}

std::string configText(const std::string& dropFilePath, const std::string& lockedSpeed,
                       const std::string& checkSpec, const std::string& rest) {
    return "Tarquell BBS\r\nJoe Sysop\r\nunused\r\n" + dropFilePath + "\r\n" + lockedSpeed + "\r\n" + checkSpec +
           "\r\n" + rest;
}

DoorSession& DoorFixture::session() {
    // Later calls return the same session, so its state carries over between runs within a test.
    if (!door) door.emplace(fake.platform());
    return *door;
}

int DoorFixture::run(const std::string& commandLine) { return runDoor(session(), commandLine); }

void DoorFixture::localCaller(const std::string& checkSpec, const std::string& levels,
                              std::map<int, std::string> dropLines) {
    // emplace() leaves an existing key alone, so a line given by the test wins over these
    // defaults. Assigning by index would overwrite it.
    dropLines.emplace(1, "COM0:");
    dropLines.emplace(10, "Ann Caller");
    dropLines.emplace(19, "60");
    fake.files.files["door.cfg"] = configText("DOOR.SYS", "NO", checkSpec, levels);
    fake.files.files["DOOR.SYS"] = doorSys(dropLines);
}

void writeRemoteCallerFiles(FakeFiles& files, const std::string& checkSpec, const std::string& levels,
                            std::map<int, std::string> dropLines) {
    dropLines.emplace(1, "COM1:");
    dropLines.emplace(2, "2400");
    dropLines.emplace(3, "8");
    dropLines.emplace(10, "Ann Caller");
    dropLines.emplace(19, "60");
    dropLines.emplace(20, "GR");
    dropLines.emplace(21, "24");
    files.files["door.cfg"] = configText("DOOR.SYS", "NO", checkSpec, levels);
    files.files["DOOR.SYS"] = doorSys(dropLines);
}

void DoorFixture::remoteCaller(const std::string& checkSpec, const std::string& levels,
                               std::map<int, std::string> dropLines) {
    writeRemoteCallerFiles(fake.files, checkSpec, levels, std::move(dropLines));
}

void DoorFixture::prepareSession(bool local) {
    DoorSession& s = session();
    s.localMode = local;
    s.crText = "\r";
    s.lfText = "\n";
    s.ffText = "\f";
    s.bsLocal = "\x1d \x1d";
    s.bsRemote = "\b \b";
    s.config.bbsName = "Tarquell BBS";
    if (!local) {
        s.dropLines[21] = "24";
        s.mcrPort = 1020;
        s.msrPort = 1022;
        s.remoteChannel = fake.line.open("COM1:2400,N,8,1,CS,DS,CD");
        buildAnsiColors(s);
    }
}

std::string DoorFixture::sentToCaller() {
    // Without this, output still held in the session would be missing from the result.
    sendBurst(session());
    return fake.line.sent();
}

void DoorFixture::forgetSent() {
    // Must come before the clearing, or the held output would turn up in the next sentToCaller().
    sendBurst(session());
    fake.line.writes.clear();
}

}  // namespace tarquell::testing
