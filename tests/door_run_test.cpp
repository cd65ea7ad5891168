// Whole door runs on fakes: the local screen, the exit status, the log.

#include <gtest/gtest.h>

#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

class LocalRun : public DoorFixture {};

std::string cellsText(const ScreenModel& screen, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(screen.cell(row, column).character);
    return text;
}

void expectColour(const ScreenModel& screen, int row, int first, int last, int foreground, int background) {
    for (int column = first; column <= last; ++column) {
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
        EXPECT_EQ(screen.cell(row, column).foreground, foreground);
        EXPECT_EQ(screen.cell(row, column).background, background);
    }
}

TEST_F(LocalRun, ShowsStatusBarBannerDenialAndPromptThenEndsWithStatusOne) {
    fake.console.type("\r", 2);
    EXPECT_EQ(run("LOCAL"), 1);
    const ScreenModel& s = screen();

    EXPECT_EQ(cellsText(s, 24, 2, 6), "SysOp");
    EXPECT_EQ(cellsText(s, 24, 33, 44), "Tarquell 2.0");
    EXPECT_EQ(cellsText(s, 24, 60, 66), "(Local)");
    EXPECT_EQ(cellsText(s, 24, 76, 80), " 998 ");
    EXPECT_EQ(cellsText(s, 25, 1, 80), " [Alt-D]=Drop to DOS" + std::string(3, ' ') + "[F10]=Return to BBS" +
                                           std::string(6, ' ') + "[F7]=Chat On  [F2]=User's Stats ");
    expectColour(s, 24, 1, 80, 1, 7);
    expectColour(s, 25, 1, 80, 1, 7);

    const std::string top = " \xC9" + std::string(27, '\xCD') + "\xBB ";
    EXPECT_EQ(cellsText(s, 3, 22, 52), top);
    EXPECT_EQ(cellsText(s, 4, 22, 52), " \xBA       Tarquell v2.0       \xBA ");
    EXPECT_EQ(cellsText(s, 6, 22, 52), " \xC8" + std::string(27, '\xCD') + "\xBC ");
    for (int r = 3; r <= 6; ++r) {
        expectColour(s, r, 1, 21, 15, 0);
        expectColour(s, r, 22, 52, 15, 4);
    }
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your Security Level...");
    expectColour(s, 9, 23, 53, 15, 0);
    EXPECT_EQ(cellsText(s, 12, 22, 52), top);
    EXPECT_EQ(cellsText(s, 13, 22, 52), " \xBA  Sorry! This door is for  \xBA ");
    EXPECT_EQ(cellsText(s, 14, 22, 52), " \xBA       ADULTS ONLY!        \xBA ");
    expectColour(s, 14, 22, 52, 15, 4);
    EXPECT_EQ(row(18), "Press [ENTER] to continue...");
    expectColour(s, 18, 1, 7, 15, 0);
    expectColour(s, 18, 8, 12, 10, 0);
    expectColour(s, 18, 13, 28, 15, 0);
    EXPECT_EQ(s.cursorRow(), 20);
    EXPECT_TRUE(fake.line.openTexts.empty());
    EXPECT_TRUE(log().empty());
}

TEST_F(LocalRun, LocalIsRecognisedInAnyCaseAfterBlanks) {
    for (const char* commandLine : {"local", "  Local"}) {
        FakePlatform other;
        DoorSession s(other.platform());
        other.console.type("\r", 1);
        EXPECT_EQ(runDoor(s, commandLine), 1) << commandLine;
        EXPECT_TRUE(s.localMode);
        EXPECT_EQ(s.config.bbsName, "DOS");
        EXPECT_FLOAT_EQ(s.sessionEnd - s.startTime, 59880);
    }
}

struct LevelCase {
    const char* level;
    int status;
};

std::ostream& operator<<(std::ostream& out, const LevelCase& c) { return out << "level \"" << c.level << '"'; }

class LevelRun : public DoorFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelRun, ExitStatusFollowsTheCheck) {
    localCaller("LEVELS", "10\r\n20\r\n30\r\n", {{15, GetParam().level}});
    fake.console.type("\r", 1);
    EXPECT_EQ(run("door.cfg"), GetParam().status);
    EXPECT_TRUE(log().empty()) << log();
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRun,
                         ::testing::Values(LevelCase{"20", 0}, LevelCase{"25", 25}, LevelCase{"20.5", 0},
                                           LevelCase{"21.5", 22}, LevelCase{"256", 1}, LevelCase{"", 1},
                                           LevelCase{"300", 44}, LevelCase{"-1", 255}, LevelCase{"30", 0}));

TEST_F(LocalRun, LevelListOnOneLineReadsTheSame) {
    for (const char* list : {"10, 20, 30\r\n", "10 20 30", "10,20,30"}) {
        FakePlatform other;
        other.files.files["door.cfg"] = configText("DOOR.SYS", "NO", "SECURITY", list);
        other.files.files["DOOR.SYS"] = doorSys({{1, "COM0:"}, {15, "30"}, {19, "60"}});
        DoorSession s(other.platform());
        EXPECT_EQ(runDoor(s, "door.cfg"), 0) << list;
        EXPECT_EQ(s.config.allowedLevels, (std::vector<std::int16_t>{10, 20, 30})) << list;
    }
}

TEST_F(LocalRun, PassedCallerSeesFourEmptyLinesAndNoPrompt) {
    localCaller("LEVELS", "10\r\n20\r\n", {{15, "20"}});
    EXPECT_EQ(run("door.cfg"), 0);
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your Security Level...");
    for (int r = 10; r <= 23; ++r) EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(screen().cursorRow(), 14);
    EXPECT_EQ(fake.waiter.waits, 0);
}

struct AgeCase {
    int year, month, day;
    const char* birthDate;
    bool passes;
};

std::ostream& operator<<(std::ostream& out, const AgeCase& c) {
    return out << "born \"" << c.birthDate << "\" on " << c.year << '-' << c.month << '-' << c.day;
}

class AgeRun : public DoorFixture, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(AgeRun, MinimumAgeEighteen) {
    const AgeCase& c = GetParam();
    fake.clock.set(c.year, c.month, c.day, 12, 0, 0);
    localCaller("MINIMUM AGE 18", "", {{15, "40"}, {32, c.birthDate}});
    fake.console.type("\r", 1);
    EXPECT_EQ(run("door.cfg"), c.passes ? 0 : 40) << c.birthDate;
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your age...");
}

INSTANTIATE_TEST_SUITE_P(
    Ages, AgeRun,
    ::testing::Values(AgeCase{1993, 6, 15, "06/15/75", true}, AgeCase{1993, 6, 15, "03/10/75", true},
                      AgeCase{1993, 6, 15, "06/16/75", false}, AgeCase{1993, 6, 15, "09/10/75", false},
                      AgeCase{1993, 6, 15, "12/31/74", true}, AgeCase{1993, 6, 15, "01/01/76", false},
                      AgeCase{2026, 12, 22, "03/10/75", true}, AgeCase{2026, 12, 22, "03/10/10", false},
                      AgeCase{2001, 6, 15, "05/10/75", true}, AgeCase{1999, 6, 15, "05/10/80", true},
                      AgeCase{1993, 6, 15, "", false}, AgeCase{1993, 6, 15, "1/5/75", false},
                      AgeCase{1993, 6, 15, "13/01/70", false}, AgeCase{1993, 6, 15, "06-15-75", true}));

struct BadInput {
    const char* name;
    std::string config;        // empty: no configuration file
    std::string dropFile;      // empty: no drop file
    const char* commandLine;
    int errorCode;
};

std::ostream& operator<<(std::ostream& out, const BadInput& c) { return out << c.name; }

class BadInputRun : public DoorFixture, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputRun, EndsThroughTheErrorTrapWithStatusOne) {
    const BadInput& c = GetParam();
    if (!c.config.empty()) fake.files.files["door.cfg"] = c.config;
    if (!c.dropFile.empty()) fake.files.files["DOOR.SYS"] = c.dropFile;
    EXPECT_EQ(run(c.commandLine), 1);
    const std::string code = std::to_string(c.errorCode);
    EXPECT_EQ(log().substr(0, 15 + code.size()), "Tarquell ERROR " + code) << log();
    EXPECT_NE(screen().text().find("Error  " + code + " in line  0"), std::string::npos) << screen().text();
}

const std::string goodDrop = doorSys({{1, "COM0:"}, {15, "20"}, {19, "60"}});

INSTANTIATE_TEST_SUITE_P(
    Files, BadInputRun,
    ::testing::Values(
        BadInput{"MissingConfiguration", "", goodDrop, "door.cfg", 53},
        BadInput{"FewerThanSixLines", "a\r\nb\r\nc\r\nDOOR.SYS\r\nNO\r\n", goodDrop, "door.cfg", 62},
        BadInput{"LevelModeWithoutLevels", configText("DOOR.SYS", "NO", "LEVELS"), goodDrop, "door.cfg", 62},
        BadInput{"LevelOutOfRange", configText("DOOR.SYS", "NO", "LEVELS", "10\r\n40000\r\n"), goodDrop,
                 "door.cfg", 6},
        BadInput{"MissingDropFile", configText("DOOR.SYS", "NO", "LEVELS", "10\r\n"), "", "door.cfg", 53},
        BadInput{"EmptyCommandLine", "", "", "   ", 52},
        BadInput{"UnknownPortName", configText("DOOR.SYS", "NO", "LEVELS", "10\r\n"),
                 doorSys({{1, "LPT1:"}, {19, "60"}}), "door.cfg", 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalRun, JunkAndHugeLinesEndWithoutACrash) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
    const std::string hugeLine(10 * 1024 * 1024, 'x');
    const struct {
        std::string config, drop;
    } inputs[] = {
        {junk, goodDrop},
        {configText("DOOR.SYS", "NO", "LEVELS", "20\r\n"), junk},
        {hugeLine + "\r\n" + configText("DOOR.SYS", "NO", "LEVELS", "20\r\n").substr(14), goodDrop},
        {configText("DOOR.SYS", "NO", "LEVELS", "20\r\n"), hugeLine + "\r\n" + goodDrop},
    };
    for (const auto& input : inputs) {
        FakePlatform other;
        other.files.files["door.cfg"] = input.config;
        other.files.files["DOOR.SYS"] = input.drop;
        other.console.type("\r", 1);
        DoorSession s(other.platform());
        const int status = runDoor(s, "door.cfg");
        // Either a clean outcome of the check or a logged error, never both.
        const bool logged = !other.files.files["morvasek.err"].empty();
        EXPECT_EQ(logged, s.errorTrapped);
        EXPECT_TRUE(status == 0 || status == 1 || s.outcome == CheckOutcome::refused) << status;
    }
}

}  // namespace
}  // namespace tarquell::testing
