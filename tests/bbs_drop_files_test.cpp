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

// ENiGMA's door module listens on a port of its own and writes a door32.sys
// with comm type 2 and handle -1; with --connect the door takes its
// connection, whatever the drop file names, even a local session.
TEST(BbsDropFiles, ConnectTakesTheConnectionWhateverTheDropFileNames) {
    const std::string enigmaDoor32 = "2\r\n-1\r\n115200\r\nTarquell BBS\r\n1\r\nAnn Caller\r\nannie\r\n30\r\n546\r\n1\r\n2\r\n";
    const struct {
        std::string path, content;
        int node;  // DOOR32.SYS line 11, DOOR.SYS line 4
    } cases[] = {
        {"door32.sys", enigmaDoor32, 2},
        {"DOOR.SYS",
         doorSys({{1, "COM0:"}, {2, "38400"}, {4, "3"}, {10, "Ann Caller"}, {15, "30"}, {19, "546"}, {20, "GR"}}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FakePlatform fake;
        fake.files.files[c.path] = c.content;
        fake.files.files["door.cfg"] = configText(c.path, "NO", "LEVELS", "30\r\n");
        DoorSession session(fake.platform());
        session.connectAddress = "127.0.0.1:5000";
        EXPECT_EQ(runDoor(session, "door.cfg"), 0);
        EXPECT_FALSE(session.localMode);
        EXPECT_EQ(fake.line.openTexts, std::vector<std::string>{"TCP:127.0.0.1:5000"});
        EXPECT_EQ(session.portName, "TCP:127.0.0.1:5000");
        EXPECT_EQ(session.nodeNumber, c.node);
        EXPECT_NE(fake.line.sent().find("Security Level"), std::string::npos);
    }
}

struct FileCase {
    const char* name;
    std::map<std::string, std::string> files;  // door.cfg names /bbs/node1/ + the first
    std::string dropPath;
    int status;
    std::string logStart;  // empty: no error
    std::string detail;    // what the error names
};

// The files a format needs beside it, and the errors that name what is wrong.
TEST(BbsDropFiles, FilesBesideItAndTheErrorsThatNameTheFile) {
    const std::string exitinfo = synchronetExitinfoBbs();
    const std::string dorinfo = "BBS\r\nJoe\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nCaller\r\n";
    const FileCase cases[] = {
        {"ExitinfoWithDorinfo1", {{"/bbs/node1/EXITINFO.BBS", exitinfo}, {"/bbs/node1/DORINFO1.DEF", dorinfo}},
         "/bbs/node1/EXITINFO.BBS", 0, "", ""},
        {"ExitinfoWithTheOnlyDorinfo", {{"/bbs/node1/EXITINFO.BBS", exitinfo}, {"/bbs/node1/DORINFOB.DEF", dorinfo}},
         "/bbs/node1/EXITINFO.BBS", 0, "", ""},
        {"ExitinfoWithTwoOtherDorinfos",
         {{"/bbs/node1/EXITINFO.BBS", exitinfo}, {"/bbs/node1/DORINFO2.DEF", dorinfo},
          {"/bbs/node1/DORINFO3.DEF", dorinfo}},
         "/bbs/node1/EXITINFO.BBS", 1, "Tarquell ERROR 53", "/bbs/node1/DORINFO1.DEF"},
        {"ExitinfoAlone", {{"/bbs/node1/EXITINFO.BBS", exitinfo}}, "/bbs/node1/EXITINFO.BBS", 1, "Tarquell ERROR 53",
         "/bbs/node1/DORINFO1.DEF"},
        {"ExitinfoOfUnknownSize", {{"/bbs/node1/EXITINFO.BBS", std::string(1000, '\0')}, {"/bbs/node1/DORINFO1.DEF", dorinfo}},
         "/bbs/node1/EXITINFO.BBS", 1, "Tarquell ERROR 64", "/bbs/node1/EXITINFO.BBS: 1000 bytes"},
        {"PcboardOfUnknownSize", {{"/bbs/node1/PCBOARD.SYS", std::string(200, ' ')}}, "/bbs/node1/PCBOARD.SYS", 1,
         "Tarquell ERROR 64", "/bbs/node1/PCBOARD.SYS: 200 bytes"},
        // A name the door cannot tell is read as DOOR.SYS; where its line 1
        // names no port, the error says which formats the door reads.
        {"UnknownNameWithoutAPort", {{"/bbs/node1/USERINFO.DAT", "Ann Caller\r\n50\r\n"}},
         "/bbs/node1/USERINFO.DAT", 1, "Tarquell ERROR 64", "/bbs/node1/USERINFO.DAT: line 1 names no port"},
        {"UnknownNameInTheDoorSysLayout", {{"/bbs/node1/NODE1.SYS", doorSys({{1, "COM0:"}, {15, "50"}, {19, "60"}})}},
         "/bbs/node1/NODE1.SYS", 0, "", ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        for (const auto& [path, content] : c.files) fake.files.files[path] = content;
        fake.files.files["door.cfg"] = configText(c.dropPath, "NO", "LEVELS", "50\r\n");
        fake.console.type("\r", 1);
        DoorSession session(fake.platform());
        EXPECT_EQ(runDoor(session, "door.cfg"), c.status);
        const std::string log = fake.files.files["morvasek.err"];
        EXPECT_EQ(log.substr(0, c.logStart.size()), c.logStart) << log;
        if (c.detail.empty()) continue;
        ASSERT_EQ(fake.console.reports.size(), 1u);
        EXPECT_NE(fake.console.reports[0].find(c.detail), std::string::npos) << fake.console.reports[0];
    }
}

}  // namespace
}  // namespace tarquell::testing
