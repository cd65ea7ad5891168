// Every drop file that the BBS packages write, as their writers write it,
// through the whole door on fakes: the caller on COM1, the level check and
// the age check as each format allows them, the name on the status bar.

#include <gtest/gtest.h>

#include "tests/fakes/bbs_drop_files.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

struct Outcome {
    int status;
    std::string statusBar;
    bool local;
    std::vector<std::string> openTexts;
    int node;
    float minutes;
    bool colours;
    std::string log;
};

Outcome runWith(const BbsDropFile& file, const std::string& checkSpec, const std::string& levels) {
    FakePlatform fake;
    fake.clock.set(2026, 12, 24, 20, 15, 0);
    for (const auto& [path, content] : file.files) fake.files.files[path] = content;
    fake.files.files["door.cfg"] = configText(file.path, "NO", checkSpec, levels);
    fake.console.type("\r", 1);
    DoorSession session(fake.platform());
    Outcome outcome;
    outcome.status = runDoor(session, "door.cfg");
    outcome.statusBar = fake.console.screen().trimmedRowText(24);
    outcome.local = session.localMode;
    outcome.openTexts = fake.line.openTexts;
    outcome.node = session.nodeNumber;
    outcome.minutes = (session.sessionEnd - session.startTime) / 60 + 1;
    outcome.colours = !session.ansiColors[0].empty();
    outcome.log = fake.files.files["morvasek.err"];
    return outcome;
}

int refusedStatus(int level) { return level % 256 == 0 ? 1 : level % 256; }

TEST(BbsDropFiles, EachPackagesFileIsReadForACallerOnCom1) {
    for (const BbsDropFile& file : bbsDropFiles()) {
        SCOPED_TRACE(file.package + " " + file.path);
        const std::string listed = "10, " + std::to_string(file.level) + "\r\n";
        const Outcome passed = runWith(file, "LEVELS", listed);
        EXPECT_EQ(passed.status, file.level > 0 ? 0 : 1);
        EXPECT_EQ(passed.log, "");
        EXPECT_FALSE(passed.local);
        ASSERT_EQ(passed.openTexts.size(), 1u);
        EXPECT_EQ(passed.openTexts[0].substr(0, 5), "COM1:");
        EXPECT_NE(passed.statusBar.find(file.name), std::string::npos) << passed.statusBar;
        EXPECT_EQ(passed.node, file.node);
        EXPECT_FLOAT_EQ(passed.minutes, static_cast<float>(file.minutesLeft));
        EXPECT_TRUE(passed.colours);

        EXPECT_EQ(runWith(file, "LEVELS", "10\r\n").status, refusedStatus(file.level));
        EXPECT_EQ(runWith(file, "MINIMUM AGE 18", "").status, file.carriesAge ? 0 : refusedStatus(file.level));
    }
}

// A file without a level (DOORFILE.SR, a PCBOARD.SYS without its user file)
// is refused even where the list holds level 0.
TEST(BbsDropFiles, NoLevelIsRefusedWhateverTheListHolds) {
    for (const BbsDropFile& file : bbsDropFiles()) {
        if (file.level != 0) continue;
        SCOPED_TRACE(file.package + " " + file.path);
        EXPECT_EQ(runWith(file, "LEVELS", "0, 10, 50\r\n").status, 1);
    }
}

}  // namespace
}  // namespace tarquell::testing
