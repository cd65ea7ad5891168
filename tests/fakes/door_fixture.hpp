#pragma once
// A door session on fakes, with helpers to write its input files.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "src/door_session.hpp"
#include "src/startup/start_door.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace tarquell::testing {

// A DOOR.SYS text of `lineCount` CR LF lines, the given lines filled in.
std::string doorSys(const std::map<int, std::string>& lines, int lineCount = 52);

// A configuration file text: the six lines, then the rest as given.
std::string configText(const std::string& dropFilePath, const std::string& lockedSpeed,
                       const std::string& checkSpec, const std::string& rest = "");

// door.cfg and DOOR.SYS for a caller on COM1 at 2400 with graphics and 60
// minutes; the given drop-file lines win.
void writeRemoteCallerFiles(FakeFiles& files, const std::string& checkSpec, const std::string& levels,
                            std::map<int, std::string> dropLines);

class DoorFixture : public ::testing::Test {
protected:
    FakePlatform fake;
    std::optional<DoorSession> door;

    // The session is made on first use, so a test may set the clock first.
    DoorSession& session();
    int run(const std::string& commandLine);
    // Configuration and DOOR.SYS for a session at the local console.
    void localCaller(const std::string& checkSpec, const std::string& levels,
                     std::map<int, std::string> dropLines);
    // The same for a caller on COM1: with graphics and the given page length.
    void remoteCaller(const std::string& checkSpec, const std::string& levels,
                      std::map<int, std::string> dropLines);
    // Start-up's constant texts and an open caller's line, without a run.
    void prepareSession(bool local);

    // Everything the caller's line got, once the burst composed so far has gone.
    std::string sentToCaller();
    // Sends the burst composed so far and forgets all that the line got.
    void forgetSent();

    const ScreenModel& screen() const { return fake.console.screen(); }
    std::string row(int n) const { return fake.console.screen().trimmedRowText(n); }
    std::string log() { return fake.files.files["morvasek.err"]; }
};

}  // namespace tarquell::testing
