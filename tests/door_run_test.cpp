// Whole door runs on fakes: the local screen, the exit status, the log.

#include <gtest/gtest.h>

#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

// For tests that run the door on the fixture's own session and fakes. Tests that run it several
// times build a FakePlatform and a DoorSession inside the loop, so that no screen, log or queued
// key passes from one run to the next.
class LocalRun : public DoorFixture {};

// Columns count from 1 and both ends are included. The cells are taken as raw bytes, so frame
// characters compare equal to escapes such as \xC9.
std::string cellsText(const ScreenModel& screen, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(screen.cell(row, column).character);
    return text;
}

// Checks cell by cell and does not stop at a difference, so each wrong cell is reported with its
// own row and column.
void expectColour(const ScreenModel& screen, int row, int first, int last, int foreground, int background) {
    for (int column = first; column <= last; ++column) {
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
        EXPECT_EQ(screen.cell(row, column).foreground, foreground);
        EXPECT_EQ(screen.cell(row, column).background, background);
    }
}

TEST_F(LocalRun, ShowsStatusBarBannerDenialAndPromptThenEndsWithStatusOne) {
    // Keys have to be queued before the run, because run returns only when the door has ended.
    fake.console.type("\r", 2);
    EXPECT_EQ(run("LOCAL"), 1);
    const ScreenModel& s = screen();

    EXPECT_EQ(cellsText(s, 24, 2, 6), "SysOp");
    EXPECT_EQ(cellsText(s, 24, 33, 44), "Tarquell 2.0");
    EXPECT_EQ(cellsText(s, 24, 60, 66), "(Local)");
    // The minutes left: a LOCAL session lasts 59880 seconds, as the next test checks, and 59880 /
    // 60 is 998.
    EXPECT_EQ(cellsText(s, 24, 76, 80), " 998 ");
    // The pieces are 20, 3, 19, 6 and 32 characters long, 80 in all, so the bar fills its row
    // exactly.
    EXPECT_EQ(cellsText(s, 25, 1, 80), " [Alt-D]=Drop to DOS" + std::string(3, ' ') + "[F10]=Return to BBS" +
                                           std::string(6, ' ') + "[F7]=Chat On  [F2]=User's Stats ");
    expectColour(s, 24, 1, 80, 1, 7);
    expectColour(s, 25, 1, 80, 1, 7);

    // A blank, a corner, 27 bars, a corner and a blank make 31 cells, which are columns 22 to 52.
    // The outer blanks belong to the box and have its background.
    const std::string top = " \xC9" + std::string(27, '\xCD') + "\xBB ";
    EXPECT_EQ(cellsText(s, 3, 22, 52), top);
    EXPECT_EQ(cellsText(s, 4, 22, 52), " \xBA       Tarquell v2.0       \xBA ");
    EXPECT_EQ(cellsText(s, 6, 22, 52), " \xC8" + std::string(27, '\xCD') + "\xBC ");
    // The background changes exactly at column 22: the indent to the left of the box stays on 0.
    for (int r = 3; r <= 6; ++r) {
        expectColour(s, r, 1, 21, 15, 0);
        expectColour(s, r, 22, 52, 15, 4);
    }
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your Security Level...");
    // The message has 31 characters behind 22 blanks, so it lies in columns 23 to 53.
    expectColour(s, 9, 23, 53, 15, 0);
    EXPECT_EQ(cellsText(s, 12, 22, 52), top);
    EXPECT_EQ(cellsText(s, 13, 22, 52), " \xBA  Sorry! This door is for  \xBA ");
    EXPECT_EQ(cellsText(s, 14, 22, 52), " \xBA       ADULTS ONLY!        \xBA ");
    expectColour(s, 14, 22, 52, 15, 4);
    EXPECT_EQ(row(18), "Press [ENTER] to continue...");
    expectColour(s, 18, 1, 7, 15, 0);
    // Only the word ENTER, columns 8 to 12, has colour 10; the brackets around it keep the colour
    // of the sentence.
    expectColour(s, 18, 8, 12, 10, 0);
    expectColour(s, 18, 13, 28, 15, 0);
    EXPECT_EQ(s.cursorRow(), 20);
    // A local caller needs no line, and a refusal is an ordinary outcome that leaves nothing in
    // the log.
    EXPECT_TRUE(fake.line.openTexts.empty());
    EXPECT_TRUE(log().empty());
}

TEST_F(LocalRun, LocalIsRecognisedInAnyCaseAfterBlanks) {
    // Each spelling gets its own platform and session, as a door that has run once keeps its
    // outcome and its screen.
    for (const char* commandLine : {"local", "  Local"}) {
        FakePlatform other;
        DoorSession s(other.platform());
        other.console.type("\r", 1);
        EXPECT_EQ(runDoor(s, commandLine), 1) << commandLine;
        EXPECT_TRUE(s.localMode);
        // LOCAL reads no configuration file, since none is put in place here, so the name comes
        // from the door itself.
        EXPECT_EQ(s.config.bbsName, "DOS");
        EXPECT_FLOAT_EQ(s.sessionEnd - s.startTime, 59880);
    }
}

struct LevelCase {
    const char* level;
    int status;
};

// Lets the test library print a case readably when it fails; it is found because it stands in the
// same namespace as the type.
std::ostream& operator<<(std::ostream& out, const LevelCase& c) { return out << "level \"" << c.level << '"'; }

class LevelRun : public DoorFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelRun, ExitStatusFollowsTheCheck) {
    localCaller("LEVELS", "10\r\n20\r\n30\r\n", {{15, GetParam().level}});
    fake.console.type("\r", 1);
    EXPECT_EQ(run("door.cfg"), GetParam().status);
    EXPECT_TRUE(log().empty()) << log();
}

// A listed level ends with 0, another with its low byte: 300 is 256 + 44 and gives 44, and -1
// gives 255. A low byte of 0, as in 256, becomes 1, for otherwise a refusal would look like a
// pass. Fractions round half to even before the check, so 20.5 is the listed 20 and passes, while
// 21.5 becomes 22 and is refused. An empty level also leaves with 1.
INSTANTIATE_TEST_SUITE_P(Levels, LevelRun,
                         ::testing::Values(LevelCase{"20", 0}, LevelCase{"25", 25}, LevelCase{"20.5", 0},
                                           LevelCase{"21.5", 22}, LevelCase{"256", 1}, LevelCase{"", 1},
                                           LevelCase{"300", 44}, LevelCase{"-1", 255}, LevelCase{"30", 0}));

// Levels beyond 16 bits, as the top callers of some BBS packages have: passed
// when listed, else refused with the low byte of the level (1 for a low byte 0).
TEST(WideLevels, PassWhenListedAndLeaveWithTheirLowByteWhenNot) {
    // 40000 is 156 * 256 + 64 and leaves with 64. 256, 32768 and 65536 are multiples of 256, so
    // their low byte is 0 and they leave with 1.
    const LevelCase cases[] = {{"255", 255}, {"256", 1}, {"32768", 1}, {"40000", 64}, {"65535", 255}, {"65536", 1}};
    for (const LevelCase& c : cases) {
        for (const bool listed : {true, false}) {
            FakePlatform other;
            // The unlisted run keeps only 10 in the list, which equals none of the levels tried.
            const std::string list = listed ? std::string("10, ") + c.level + "\r\n" : "10\r\n";
            other.files.files["door.cfg"] = configText("DOOR.SYS", "NO", "LEVELS", list);
            other.files.files["DOOR.SYS"] = doorSys({{1, "COM0:"}, {15, c.level}, {19, "60"}});
            other.console.type("\r", 1);
            DoorSession s(other.platform());
            EXPECT_EQ(runDoor(s, "door.cfg"), listed ? 0 : c.status) << c << (listed ? " listed" : " not listed");
            // Runs that fail also end with status 1, so for 256, 32768 and 65536 it is the empty
            // log that tells a refusal from an error.
            EXPECT_EQ(other.files.files["morvasek.err"], "") << c;
        }
    }
}

TEST_F(LocalRun, LevelListOnOneLineReadsTheSame) {
    for (const char* list : {"10, 20, 30\r\n", "10 20 30", "10,20,30"}) {
        FakePlatform other;
        other.files.files["door.cfg"] = configText("DOOR.SYS", "NO", "SECURITY", list);
        other.files.files["DOOR.SYS"] = doorSys({{1, "COM0:"}, {15, "30"}, {19, "60"}});
        // No key is queued, as a caller who passes is not asked to press one.
        DoorSession s(other.platform());
        EXPECT_EQ(runDoor(s, "door.cfg"), 0) << list;
        EXPECT_EQ(s.config.allowedLevels, (std::vector<std::int32_t>{10, 20, 30})) << list;
    }
}

TEST_F(LocalRun, PassedCallerSeesFourEmptyLinesAndNoPrompt) {
    localCaller("LEVELS", "10\r\n20\r\n", {{15, "20"}});
    EXPECT_EQ(run("door.cfg"), 0);
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your Security Level...");
    for (int r = 10; r <= 23; ++r) EXPECT_EQ(row(r), "") << r;
    // The message on row 9 ends its line, which leads to row 10, and four empty lines lead from
    // there to row 14.
    EXPECT_EQ(screen().cursorRow(), 14);
    // A pass goes straight back to the BBS without pausing for the caller.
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
    // The age is worked out from the door's clock, so the date has to be set before the run.
    fake.clock.set(c.year, c.month, c.day, 12, 0, 0);
    localCaller("MINIMUM AGE 18", "", {{15, "40"}, {32, c.birthDate}});
    fake.console.type("\r", 1);
    EXPECT_EQ(run("door.cfg"), c.passes ? 0 : 40) << c.birthDate;
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your age...");
}

// On 15 June 1993 a birth date of 06/15/75 is exactly 18 years back and passes; 06/16/75 is one
// day short. Two-digit years fit the clock: in 2026 "75" is 1975 and "10" is 2010, which makes 16.
// Year 105 means 2005. Someone born on 29 February turns 18 on 1 March when the year has no leap
// day. Month and day need two digits, and a date that cannot be read or does not exist refuses the
// caller without raising an error.
INSTANTIATE_TEST_SUITE_P(
    Ages, AgeRun,
    ::testing::Values(AgeCase{1993, 6, 15, "06/15/75", true}, AgeCase{1993, 6, 15, "03/10/75", true},
                      AgeCase{1993, 6, 15, "06/16/75", false}, AgeCase{1993, 6, 15, "09/10/75", false},
                      AgeCase{1993, 6, 15, "12/31/74", true}, AgeCase{1993, 6, 15, "01/01/76", false},
                      AgeCase{2026, 12, 22, "03/10/75", true}, AgeCase{2026, 12, 22, "03/10/10", false},
                      AgeCase{2001, 6, 15, "05/10/75", true}, AgeCase{1999, 6, 15, "05/10/80", true},
                      AgeCase{1993, 6, 15, "", false}, AgeCase{1993, 6, 15, "1/5/75", false},
                      AgeCase{1993, 6, 15, "13/01/70", false}, AgeCase{1993, 6, 15, "06-15-75", true},
                      // The forms of today's BBS packages: four-digit years, the year less
                      // 1900, Julian day numbers; an eighteenth birthday on a leap day.
                      AgeCase{2026, 12, 22, "03/10/1925", true}, AgeCase{2026, 12, 22, "03-10-1925", true},
                      AgeCase{2026, 12, 22, "12/22/2008", true}, AgeCase{2026, 12, 22, "12/23/2008", false},
                      AgeCase{2023, 7, 4, "07/04/105", true}, AgeCase{2023, 7, 3, "07/04/105", false},
                      AgeCase{2026, 12, 22, "2442482", true}, AgeCase{2026, 12, 22, "2454823", true},
                      AgeCase{2026, 12, 22, "2454824", false}, AgeCase{2026, 2, 28, "02/29/2008", false},
                      AgeCase{2026, 3, 1, "02/29/2008", true}, AgeCase{2026, 12, 22, "00/00/00", false},
                      AgeCase{2026, 12, 22, "02/29/1975", false}, AgeCase{2026, 12, 22, "1975-03-10", false}));

// Mystic's day number reads as 10 March 1975 exactly: 51 on that day, not the day before.
TEST_F(LocalRun, JulianBirthDateIsReadToTheDay) {
    // On 10 March 2026 the caller turns 51 and passes; on the 9th the age is still 50 and the
    // level 40 comes back. A day number read one day off in either direction would fail one of the
    // two.
    for (const auto& [day, status] : {std::pair{10, 0}, std::pair{9, 40}}) {
        FakePlatform other;
        other.clock.set(2026, 3, day, 12, 0, 0);
        other.files.files["door.cfg"] = configText("DOOR.SYS", "NO", "AGE 51");
        other.files.files["DOOR.SYS"] = doorSys({{1, "COM0:"}, {15, "40"}, {19, "60"}, {32, "2442482"}});
        other.console.type("\r", 1);
        DoorSession s(other.platform());
        EXPECT_EQ(runDoor(s, "door.cfg"), status) << "on 2026-03-" << day;
    }
}

// A DOOR32.SYS of a local logon (comm type 0) with the given level.
std::string localDoor32(const std::string& level) {
    return "0\r\n0\r\n0\r\nMystic\r\n1\r\nAnn Caller\r\nannie\r\n" + level + "\r\n60\r\n1\r\n1\r\n";
}

TEST_F(LocalRun, Door32FileIsReadInItsOwnLayout) {
    fake.files.files["door.cfg"] = configText("/bbs/node1/door32.sys", "NO", "LEVELS", "10, 60\r\n");
    fake.files.files["/bbs/node1/door32.sys"] = localDoor32("60");
    EXPECT_EQ(run("door.cfg"), 0);
    EXPECT_TRUE(session().localMode);
    EXPECT_EQ(session().userName, "Ann Caller");
    EXPECT_EQ(session().connectShown, "Local");
    EXPECT_EQ(session().callerLevel, 60);
    // The file allows 60 minutes, and the session ends 59 minutes after its start, one minute
    // early.
    EXPECT_FLOAT_EQ(session().sessionEnd - session().startTime, 59 * 60);
}

// Synchronet has no local logon: its comm type 0 comes from Standard I/O
// mode, where the caller is on the door's standard streams, and only there
// (both of its variables set) is it taken so.
TEST(Door32Run, CommTypeZeroUnderASynchronetNodeIsTheCallerOnStandardStreams) {
    for (const bool synchronet : {true, false}) {
        SCOPED_TRACE(synchronet ? "Synchronet node" : "no Synchronet node");
        FakePlatform fake;
        fake.files.files["door.cfg"] = configText("/sbbs/node1/DOOR32.SYS", "NO", "LEVELS", "10, 60\r\n");
        // Both rounds read this same file, so the difference in outcome comes from the
        // synchronetNode flag alone.
        fake.files.files["/sbbs/node1/DOOR32.SYS"] = "0\r\n0\r\n38400\r\nSynchronet\r\n7\r\nAnn Caller\r\n"
                                                     "annie\r\n60\r\n60\r\n1\r\n1\r\n";
        fake.console.type("\r", 1);
        DoorSession s(fake.platform());
        // Set before runDoor, because the flag decides how the comm type in the drop file is
        // taken.
        s.synchronetNode = synchronet;
        EXPECT_EQ(runDoor(s, "door.cfg"), 0);
        EXPECT_EQ(s.localMode, !synchronet);
        if (synchronet) {
            EXPECT_EQ(fake.line.openTexts, std::vector<std::string>{"COM0:STDIO38400,N,8,1,CS,DS,CD"});
            EXPECT_EQ(s.connectShown, "38400");
            EXPECT_EQ(fake.console.notes, std::vector<std::string>{"DOOR32.SYS comm type 0 under a Synchronet node: "
                                                                   "the caller is on standard input and output"});
            // The caller sees the check only if the door writes to the line, which a local run
            // leaves closed.
            EXPECT_NE(fake.line.sent().find("Checking your Security Level..."), std::string::npos);
        } else {
            EXPECT_TRUE(fake.line.openTexts.empty());
            EXPECT_TRUE(fake.console.notes.empty());
        }
        // The note about standard input and output is information and must not turn up among the
        // error reports.
        EXPECT_TRUE(fake.console.reports.empty());
    }
}

// DOOR32.SYS files of a local logon as BBS packages write them: CR LF or LF
// alone, some with blanks after each value; top callers' levels beyond 16 bits.
TEST(Door32Run, LevelsAndLineEndsAsPackagesWriteThem) {
    // 65535 is listed in the first three rows and passes; unlisted, it leaves with its low byte
    // 255, and 40000 with 64. 4294967296 is 2 to the power 32, too large for a level, and ends as
    // error 6 with status 1 instead of being cut down to a number that fits.
    const struct {
        const char* lineEnd;
        const char* pad;
        const char* level;
        const char* list;
        int status;
        int errorCode;  // 0: no error
    } cases[] = {
        {"\r\n", "", "65535", "10, 65535", 0, 0},
        {"\n", "", "65535", "10, 65535", 0, 0},
        {"\r\n", "  ", "65535", "10, 65535", 0, 0},
        {"\n", " ", "65535", "10", 255, 0},
        {"\r\n", "", "40000", "10", 64, 0},
        {"\n", " ", "40000", "40000", 0, 0},
        {"\r\n", "", "4294967296", "10", 1, 6},
    };
    for (const auto& c : cases) {
        const std::string values[] = {"0", "0", "0", "BBS 1.0", "7", "Ann Caller", "annie", c.level, "60", "1", "2"};
        std::string door32;
        // The blanks come before the line end and so become part of the value as read; they must
        // harm neither the numbers nor the name.
        for (const std::string& value : values) door32 += value + c.pad + c.lineEnd;
        FakePlatform fake;
        fake.files.files["door.cfg"] = configText("/bbs/node2/DOOR32.SYS", "NO", "LEVELS", std::string(c.list) + "\r\n");
        fake.files.files["/bbs/node2/DOOR32.SYS"] = door32;
        fake.console.type("\r", 1);
        DoorSession s(fake.platform());
        const std::string trace = ::testing::PrintToString(door32);
        EXPECT_EQ(runDoor(s, "door.cfg"), c.status) << trace;
        // The row with the error has to meet these checks too, so mode, name and time must be set
        // even when the level then fails.
        EXPECT_TRUE(s.localMode) << trace;
        EXPECT_EQ(s.userName, "Ann Caller") << trace;
        EXPECT_FLOAT_EQ(s.sessionEnd - s.startTime, 59 * 60) << trace;
        const std::string log = fake.files.files["morvasek.err"];
        if (c.errorCode == 0) {
            EXPECT_EQ(log, "") << trace;
        } else {
            // Only the start of the entry is compared, since what follows "at" is no part of the
            // expectation.
            const std::string expected = "Tarquell ERROR " + std::to_string(c.errorCode) + " at ";
            EXPECT_EQ(log.substr(0, expected.size()), expected) << log;
        }
    }
}

// This layout gives the door no birth date to check. That is a refusal with the caller's level as
// status, not an error, so an age limit cannot be passed by using a drop file that leaves the date
// out.
TEST_F(LocalRun, AgeCheckRefusesADoor32CallerForWantOfABirthDate) {
    fake.files.files["door.cfg"] = configText("DOOR32.SYS", "NO", "AGE 18");
    fake.files.files["DOOR32.SYS"] = localDoor32("40");
    fake.console.type("\r", 1);
    EXPECT_EQ(run("door.cfg"), 40);
    EXPECT_EQ(row(9), std::string(22, ' ') + "Checking your age...");
}

TEST_F(LocalRun, UnknownDoor32CommTypeIsAnUnknownPort) {
    fake.files.files["door.cfg"] = configText("DOOR32.SYS", "NO", "LEVELS", "10\r\n");
    // Level 10 is on the list, so the run would end with 0 if comm type 5 were quietly taken as a
    // local logon.
    fake.files.files["DOOR32.SYS"] = "5\r\n3\r\n38400\r\nBBS\r\n1\r\nAnn\r\nann\r\n10\r\n60\r\n1\r\n1\r\n";
    EXPECT_EQ(run("door.cfg"), 1);
    EXPECT_EQ(log().substr(0, 17), "Tarquell ERROR 64") << log();
    EXPECT_TRUE(fake.line.openTexts.empty());
}

// One run that must fail. The last two members have defaults, so a row gives them only when it
// needs another drop file or a connect address.
struct BadInput {
    const char* name;
    std::string config;        // empty: no configuration file
    std::string dropFile;      // empty: no drop file
    const char* commandLine;
    int errorCode;
    std::string detail;        // below the error line, and in the report for standard error
    std::string dropName = "DOOR.SYS";
    std::string connectAddress = "";  // --connect's
};

std::ostream& operator<<(std::ostream& out, const BadInput& c) { return out << c.name; }

class BadInputRun : public DoorFixture, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputRun, EndsThroughTheErrorTrapNamingWhatFailed) {
    const BadInput& c = GetParam();
    if (!c.config.empty()) fake.files.files["door.cfg"] = c.config;
    // An empty text leaves the file out altogether. A drop file that exists but has no lines is
    // therefore given as the single byte 1A, the end-of-file mark of DOS.
    if (!c.dropFile.empty()) fake.files.files[c.dropName] = c.dropFile;
    session().connectAddress = c.connectAddress;
    // Put in place for all rows, though it matters to the one whose port is COM3:, where these two
    // values are refused as registers.
    fake.files.files["COM3.DEF"] = "1\r\n2\r\n";
    // The line refuses to open in each row, so a run that wrongly got that far would end with 68
    // and not with the code its row expects.
    fake.line.failOpenWith = errors::deviceUnavailable;
    EXPECT_EQ(run(c.commandLine), 1);
    const std::string code = std::to_string(c.errorCode);
    // "Tarquell ERROR " is 15 characters long, so the comparison takes in just that and the digits
    // of the code.
    EXPECT_EQ(log().substr(0, 15 + code.size()), "Tarquell ERROR " + code) << log();
    const std::string meaning(errorMeaning(c.errorCode));
    // A long detail wraps at the screen's edge.
    std::string shown = screen().text();
    // With the line ends gone, a message that was broken in the middle of a word can be found as
    // one piece.
    std::erase(shown, '\n');
    // The code is shown twice, the second time behind a 0 as the line number: error 53 reads
    // "Error  53 in line  053".
    EXPECT_NE(shown.find("Error  " + code + " in line  0" + code + " " + meaning + ": " + c.detail), std::string::npos)
        << screen().text();
    // Comparing the whole list also checks that the failure is reported once and not again on the
    // way out.
    EXPECT_EQ(fake.console.reports,
              (std::vector<std::string>{"error " + code + " (" + meaning + "): " + c.detail}));
    EXPECT_EQ(fake.line.sent().find(c.detail), std::string::npos);  // the sysop's alone
}

// A readable drop file and, below it, a readable configuration. A row that spoils one file takes
// the other from here, so that its failure has a single cause.
const std::string goodDrop = doorSys({{1, "COM0:"}, {15, "20"}, {19, "60"}});
const std::string levels = configText("DOOR.SYS", "NO", "LEVELS", "10\r\n");

INSTANTIATE_TEST_SUITE_P(
    Files, BadInputRun,
    ::testing::Values(
        BadInput{"MissingConfiguration", "", goodDrop, "door.cfg", 53, "door.cfg"},
        BadInput{"FewerThanSixLines", "a\r\nb\r\nc\r\nDOOR.SYS\r\nNO\r\n", goodDrop, "door.cfg", 62,
                 "configuration line 6 missing"},
        BadInput{"LevelModeWithoutLevels", configText("DOOR.SYS", "NO", "LEVELS"), goodDrop, "door.cfg", 62,
                 "configuration: no allowed level after line 6"},
        BadInput{"NoSingleAge", configText("DOOR.SYS", "NO", "AGE 21 (NODE 2)"), goodDrop, "door.cfg", 62,
                 "configuration line 6: no single minimum age"},
        BadInput{"AgeTypo", configText("DOOR.SYS", "NO", "AGE l8"), goodDrop, "door.cfg", 62,
                 "configuration line 6: no single minimum age"},
        BadInput{"LevelTypo", configText("DOOR.SYS", "NO", "LEVELS", "10\r\n1O0\r\n"), goodDrop, "door.cfg", 62,
                 "configuration line 8: '1O0' is no level"},
        BadInput{"LevelOutOfRange", configText("DOOR.SYS", "NO", "LEVELS", "10\r\n2147483648\r\n"), goodDrop,
                 "door.cfg", 6, "configuration line 8: level '2147483648' out of range"},
        BadInput{"CallerLevelOutOfRange", levels, doorSys({{1, "COM0:"}, {15, "4294967296"}, {19, "60"}}),
                 "door.cfg", 6, "drop-file line 15: level '4294967296' out of range"},
        BadInput{"MinutesLeftOutOfRange", levels, doorSys({{1, "COM0:"}, {15, "10"}, {19, "1e999"}}), "door.cfg", 6,
                 "drop-file line 19: minutes left '1e999' out of range"},
        BadInput{"MissingDropFile", levels, "", "door.cfg", 53, "DOOR.SYS"},
        BadInput{"DorinfoEndingBeforeItsPort", configText("DORINFO1.DEF", "NO", "LEVELS", "10\r\n"),
                 "Tarquell BBS\r\nJoe\r\nSysop\r\n", "door.cfg", 62,
                 "DORINFO1.DEF ends before line 4, which names the port", "DORINFO1.DEF"},
        BadInput{"DorinfoEndingBeforeItsPortUnderConnect", configText("DORINFO1.DEF", "NO", "LEVELS", "10\r\n"),
                 "Tarquell BBS\r\nJoe\r\nSysop\r\n", "door.cfg", 62,
                 "DORINFO1.DEF ends before line 4, which names the port", "DORINFO1.DEF", "127.0.0.1:5000"},
        BadInput{"EmptyDoorSysUnderConnect", levels, "\x1a", "door.cfg", 62,
                 "DOOR.SYS ends before line 1, which names the port", "DOOR.SYS", "127.0.0.1:5000"},
        BadInput{"CallinfoEndingBeforeItsPort", configText("CALLINFO.BBS", "NO", "LEVELS", "10\r\n"),
                 "Ann Caller\r\n5\r\nSpringfield\r\n20\r\n60\r\n", "door.cfg", 62,
                 "CALLINFO.BBS ends before line 29, which names the port", "CALLINFO.BBS"},
        BadInput{"EmptyCommandLine", "", "", "   ", 52, "no configuration file given (tarquell --help)"},
        BadInput{"UnknownPortName", levels, doorSys({{1, "LPT1:"}, {19, "60"}}), "door.cfg", 64,
                 "drop-file line 1: 'LPT1:' is no port"},
        BadInput{"NoUartInComThreeDef", levels, doorSys({{1, "COM3:"}, {19, "60"}}), "door.cfg", 64,
                 "COM3.DEF: '1' and '2' are no UART's modem control and status registers"},
        BadInput{"LineThatDoesNotOpen", levels, doorSys({{1, "COM2:"}, {2, "2400"}, {3, "8"}, {19, "60"}}),
                 "door.cfg", 68, "opening the caller's line as 'COM2:2400,N,8,1,CS,DS,CD'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another door's files, with the sysop ready to press Enter once.
void putFiles(FakePlatform& other, const std::string& config, const std::string& drop) {
    other.files.files["door.cfg"] = config;
    other.files.files["DOOR.SYS"] = drop;
    other.console.type("\r", 1);
}

// What lies past the first MiB of the configuration or the first 64 KiB of
// the drop file is never read.
TEST(ReadLimits, OnlyTheStartOfEachFileCounts) {
    std::string blankLines;
    // 600000 line ends of two bytes are 1200000 bytes, more than the 1048576 of a MiB, so the only
    // level lies behind the limit.
    for (int i = 0; i < 600000; ++i) blankLines += "\r\n";
    const struct {
        std::string config, drop;
        int status;
    } cases[] = {
        {configText("DOOR.SYS", "NO", "LEVELS", "20\r\n"), goodDrop, 0},
        {configText("DOOR.SYS", "NO", "LEVELS", blankLines + "20\r\n"), goodDrop, 1},  // no level: error 62
        {configText("DOOR.SYS", "NO", "LEVELS", "20\r\n"),
         doorSys({{1, "COM0:"}, {10, std::string(70000, 'n')}, {15, "20"}, {19, "60"}}), 1},  // no level read
    };
    for (const auto& c : cases) {
        FakePlatform other;
        putFiles(other, c.config, c.drop);
        DoorSession s(other.platform());
        EXPECT_EQ(runDoor(s, "door.cfg"), c.status) << c.config.size() << " " << c.drop.size();
    }
}

// A stop signal cuts the reading short: what was read must not count, not
// even as an error.
TEST_F(LocalRun, AStopSignalWhileTheFilesAreReadEndsTheDoorWithoutAnError) {
    fake.files.files["door.cfg"] = "Tarquell BBS\r\nJoe";
    fake.waiter.stopAfter(0);
    EXPECT_EQ(run("door.cfg"), 1);
    EXPECT_FALSE(door->errorTrapped);
    EXPECT_TRUE(log().empty());
    // The stop takes the same way out as a lost carrier: status 1 and this message on the screen.
    EXPECT_NE(screen().text().find("Carrier Dropped"), std::string::npos) << screen().text();
}

TEST_F(LocalRun, JunkAndHugeLinesEndWithoutACrash) {
    std::string junk;
    // 7919 is odd, so each 256 steps run through all byte values once, and 4096 bytes hold 16 such
    // rounds. The largest product, 4095 * 7919, still fits in an int.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
    // Ten MiB is more than either read limit, so where this line comes first, the good text behind
    // it is never reached.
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
        // A fresh platform for each input keeps an earlier run's log from counting as this one's.
        putFiles(other, input.config, input.drop);
        DoorSession s(other.platform());
        const int status = runDoor(s, "door.cfg");
        // Either a clean outcome of the check or a logged error, never both.
        const bool logged = !other.files.files["morvasek.err"].empty();
        EXPECT_EQ(logged, s.errorTrapped);
        // A refusal may end with other values than 0 and 1, because its status comes from the low
        // byte of whatever level the junk happened to give.
        EXPECT_TRUE(status == 0 || status == 1 || s.outcome == CheckOutcome::refused) << status;
    }
}

}  // namespace
}  // namespace tarquell::testing
