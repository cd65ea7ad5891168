#include "src/startup/config_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/door_error.hpp"

namespace tarquell {
namespace {

using namespace std::string_literals;
using Levels = std::vector<std::int32_t>;

// Lines 1 to 5 of a working file, each ended by CR LF.
const std::string head = "Harbour BBS\r\nJo Sysop\r\nunused\r\n/bbs/node1/DOOR.SYS\r\nNO\r\n";

// Gives the thrown error back as a value, or code 0 when the parse succeeds; the parsed
// configuration is dropped. An exception of another type is not caught here and fails the test
// that called.
DoorError failureOf(const std::string& content) {
    try {
        parseConfigFile(content);
    } catch (const DoorError& e) {
        return e;
    }
    return DoorError{0};
}

TEST(ConfigFile, ReadsTheFiveLinesAndTheUpperCasedSelector) {
    // Byte E4 lies outside ASCII, and an upper-casing that followed a Latin-1 locale would change
    // it. The blank behind it also ends the hex escape, which would otherwise take in any hex
    // digit that came next.
    const DoorConfig config = parseConfigFile(head + "security \xe4 levels\r\n10\r\n");
    EXPECT_EQ(config.bbsName, "Harbour BBS");
    EXPECT_EQ(config.sysopName, "Jo Sysop");
    EXPECT_EQ(config.dropFilePath, "/bbs/node1/DOOR.SYS");
    EXPECT_EQ(config.lockedSpeed, "NO");
    EXPECT_EQ(config.checkSpec, "SECURITY \xe4 LEVELS");  // only a to z change
    EXPECT_EQ(config.minimumAge, 0);
    EXPECT_EQ(config.allowedLevels, Levels{10});
}

// The digits may touch the letters of AGE or stand apart from them, and other signs may follow. A
// leading zero does not mean octal: "AGE 018" gives 18. AGE counts inside a longer word too, as in
// PAGE18. The selector keeps its trailing blank.
TEST(ConfigFile, AgeModeTakesTheOneRunOfDigitsOnLineSix) {
    const struct {
        std::string line6;
        int age;
        std::string checkSpec;
    } cases[] = {
        {"Age21", 21, "AGE21"},
        {"MINIMUM AGE 21", 21, "MINIMUM AGE 21"},
        {"AGE=21", 21, "AGE=21"},
        {"AGE 9", 9, "AGE 9"},
        {"AGE9", 9, "AGE9"},
        {"age 18", 18, "AGE 18"},
        {"MINIMUM AGE 30 ", 30, "MINIMUM AGE 30 "},
        {"AGE 30+", 30, "AGE 30+"},
        {"MINIMUM AGE: 30 years", 30, "MINIMUM AGE: 30 YEARS"},
        {"AGE 018", 18, "AGE 018"},
        {"AGE 120", 120, "AGE 120"},
        {"PAGE18", 18, "PAGE18"},
        {"AGE 18+ ONLY", 18, "AGE 18+ ONLY"},
        {"AGE(21)", 21, "AGE(21)"},
    };
    for (const auto& c : cases) {
        const DoorConfig config = parseConfigFile(head + c.line6 + "\r\n10\r\n20\r\n");
        EXPECT_EQ(config.checkSpec, c.checkSpec) << c.line6;
        EXPECT_EQ(config.minimumAge, c.age) << c.line6;
        EXPECT_TRUE(config.allowedLevels.empty()) << c.line6;
    }
}

// An age line that does not say one age would let callers through on a guess.
TEST(ConfigFile, AnAgeLineWithoutOneShortRunOfDigitsStandingAloneIsRefused) {
    // Each text has AGE in it and so chooses age mode, but then gives no digits, two runs of them
    // ("18.5" is 18 and 5), four digits, or a run touched by a letter. Letters may touch only as
    // the AGE right before the digits: AGE21 is taken above, AGE18YRS is refused here.
    for (const std::string line6 : {"AGE", "MINIMUM AGE", "MINIMUM AGE 18.5", "AGE 21 (NODE 2)", "AGE 1000",
                                    "PAGE 2.5", "AGE 1e999",
                                    // a run of digits that a letter touches is a typo, not an age
                                    "AGE 1B", "AGE l8", "AGE 18O", "AGE 18YRS", "AGE18YRS", "AGE O18", "MY2AGE",
                                    "age 1b"}) {
        const DoorError failure = failureOf(head + line6 + "\r\n10\r\n");
        EXPECT_EQ(failure.code, errors::inputPastEnd) << line6;
        EXPECT_EQ(failure.file, "configuration line 6: no single minimum age") << line6;
    }
}

TEST(ConfigFile, AgeModeReadsNothingAfterLineSix) {
    // No line 7 is no error, and junk there is not read.
    EXPECT_EQ(parseConfigFile(head + "AGE 18").minimumAge, 18);
    EXPECT_EQ(parseConfigFile(head + "AGE 18\r\n40000,&H99999\r\n").minimumAge, 18);
}

// Commas, blanks, tabs and line ends all part the levels, and empty items between them count for
// nothing. Order is kept and fractions round half to even: 99.5 becomes 100, 20.5 becomes 20, and
// 2147483646.5 becomes 2147483646, still in range. &H marks hexadecimal and &o octal, so &o17 is
// 15; &HFFFF is 65535 and not -1.
TEST(ConfigFile, LevelListForms) {
    const struct {
        std::string rest;  // after line 6
        Levels levels;
    } cases[] = {
        {"10\r\n20\r\n30", {10, 20, 30}},
        {"10\r\n20\r\n30\r\n", {10, 20, 30}},
        {"10, 20, 30\r\n", {10, 20, 30}},
        {"10,20,30", {10, 20, 30}},
        {"10 20 30\r\n", {10, 20, 30}},
        {"10 \r\n20 \r\n30 \r\n", {10, 20, 30}},
        {"10\r\n\r\n20\r\n", {10, 20}},
        {"10\r\n20\r\n30\r\n\r\n", {10, 20, 30}},
        {"10,20,30,", {10, 20, 30}},
        {"10,20,30,\r\n", {10, 20, 30}},
        {"10,,20", {10, 20}},
        {"10\r\n   \r\n20", {10, 20}},
        {"10\t20\t\t30\r\n", {10, 20, 30}},
        {"0\r\n\r\n", {0}},
        {"-5, 32767, -32768, 99.5, 20.5, &H10", {-5, 32767, -32768, 100, 20, 16}},
        {"255 256 32768 40000 65535 65535.5 &HFFFF", {255, 256, 32768, 40000, 65535, 65536, 65535}},
        {"2147483647, -2147483648, 2147483646.5", {2147483647, -2147483648, 2147483646}},
        {" 20 \r\n30,40\r\n&H14", {20, 30, 40, 20}},
        {" 2E1\t,1e2, &o17, 5., .5e1 ", {20, 100, 15, 5, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseConfigFile(head + "SECURITY\r\n" + c.rest).allowedLevels, c.levels)
            << testing::PrintToString(c.rest);
}

TEST(ConfigFile, LfOnlyCrOnlyAndCrLfFilesReadTheSame) {
    const std::string lines[] = {"My BBS", "Sysop", "x", "/bbs/door.sys", "19200", "Levels", "10", "", "20 30"};
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        std::string content;
        for (const std::string& line : lines) content += line + lineEnd;
        const DoorConfig config = parseConfigFile(content);
        EXPECT_EQ(config.bbsName, "My BBS");
        EXPECT_EQ(config.dropFilePath, "/bbs/door.sys");
        EXPECT_EQ(config.lockedSpeed, "19200");
        EXPECT_EQ(config.checkSpec, "LEVELS");
        EXPECT_EQ(config.allowedLevels, (Levels{10, 20, 30})) << testing::PrintToString(lineEnd);
    }
}

TEST(ConfigFile, EveryLevelIsKeptHoweverMany) {
    std::string rest;
    Levels expected;
    for (int level = 1; level <= 250; ++level) {
        // Three levels to a line, with 250 alone on the last, so the list spans 84 lines and has
        // both separators in it.
        rest += std::to_string(level) + (level % 3 == 0 || level == 250 ? "\r\n" : ", ");
        expected.push_back(static_cast<std::int16_t>(level));
    }
    EXPECT_EQ(parseConfigFile(head + "SECURITY\r\n" + rest).allowedLevels, expected);
}

TEST(ConfigFile, FailuresNameTheLine) {
    const struct {
        std::string content;
        int code;
        std::string detail;
    } cases[] = {
        {"", errors::inputPastEnd, "configuration line 1 missing"},
        {"BBS\r\nSysop\r\nx\r\ndoor.sys\r\nNO\r\n", errors::inputPastEnd, "configuration line 6 missing"},
        {"BBS\nSysop\nx", errors::inputPastEnd, "configuration line 4 missing"},
        {head + "SECURITY", errors::inputPastEnd, "configuration: no allowed level after line 6"},
        {head + "SECURITY\r\n", errors::inputPastEnd, "configuration: no allowed level after line 6"},
        {head + "SECURITY\r\n , ,\r\n\r\n", errors::inputPastEnd, "configuration: no allowed level after line 6"},
        {head + "SECURITY\r\n10\r\n20, ten", errors::inputPastEnd, "configuration line 8: 'ten' is no level"},
        {head + "SECURITY\r\n10 -", errors::inputPastEnd, "configuration line 7: '-' is no level"},
        // An item is no level unless the number rule reads all of it.
        {head + "SECURITY\r\n1O0", errors::inputPastEnd, "configuration line 7: '1O0' is no level"},
        {head + "SECURITY\r\n10\r\nl00", errors::inputPastEnd, "configuration line 8: 'l00' is no level"},
        {head + "SECURITY\r\n10, 2O", errors::inputPastEnd, "configuration line 7: '2O' is no level"},
        {head + "SECURITY\r\n10-20", errors::inputPastEnd, "configuration line 7: '10-20' is no level"},
        {head + "SECURITY\r\n\r\n1st, 20a", errors::inputPastEnd, "configuration line 8: '1st' is no level"},
        {head + "SECURITY\r\n20a", errors::inputPastEnd, "configuration line 7: '20a' is no level"},
        {head + "SECURITY\r\n5e", errors::inputPastEnd, "configuration line 7: '5e' is no level"},
        {head + "SECURITY\r\n1e999x", errors::inputPastEnd, "configuration line 7: '1e999x' is no level"},
        {head + "SECURITY\r\n\x1b[A", errors::inputPastEnd, "configuration line 7: '?[A' is no level"},
        {head + "SECURITY\r\n10, 40000, 65535\r\n", 0, ""},
        {head + "SECURITY\r\n10\r\n\r\n2147483648\r\n", errors::overflow,
         "configuration line 9: level '2147483648' out of range"},
        {head + "SECURITY\r\n2147483647.5\r\n", errors::overflow,
         "configuration line 7: level '2147483647.5' out of range"},
        {head + "SECURITY\r\n-2147483649\r\n", errors::overflow,
         "configuration line 7: level '-2147483649' out of range"},
        {head + "SECURITY\r\n&H100000000\r\n", errors::overflow,
         "configuration line 7: level '&H100000000' out of range"},
        {head + "SECURITY\r\n1e999\r\n", errors::overflow, "configuration line 7: level '1e999' out of range"},
        {head + "MINIMUM AGE 99", 0, ""},
    };
    for (const auto& c : cases) {
        // Rows with code 0 must parse; failureOf then returns an error whose detail is empty.
        const DoorError failure = failureOf(c.content);
        EXPECT_EQ(failure.code, c.code) << testing::PrintToString(c.content);
        EXPECT_EQ(failure.file, c.detail) << testing::PrintToString(c.content);
    }
}

TEST(ConfigFile, AHugeFirstLineLandsWholeInTheBbsName) {
    std::string name(10'000'000, 'N');
    // A zero byte inside the name shows that the text is handled by its length: C string handling
    // would stop at byte 123.
    name[123] = '\0';
    const DoorConfig config = parseConfigFile(name + "\r\nSysop\r\nx\r\nd\r\nNO\r\nAGE 21\r\n");
    EXPECT_EQ(config.bbsName, name);
    EXPECT_EQ(config.minimumAge, 21);
}

TEST(ConfigFile, BinaryJunkGivesAValueOrADoorError) {
    std::string junk;
    // A fixed seed gives the same junk at each run, so a failure can be repeated. The state is
    // unsigned because its product overflows and has to wrap.
    unsigned state = 12345;
    for (int i = 0; i < 200'000; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after very few
        // steps.
        junk.push_back(static_cast<char>(state >> 16));
    }
    for (std::size_t length : {0u, 7u, 100u, 5'000u, 200'000u}) {
        const std::string content = junk.substr(0, length);
        try {
            const DoorConfig config = parseConfigFile(content);
            // The two texts come from different lines, and upper-casing keeps the length, so
            // together they cannot be longer than the input.
            EXPECT_LE(config.bbsName.size() + config.checkSpec.size(), content.size());
        } catch (const DoorError& e) {
            // Which of the two errors comes up depends on where the junk is cut; another code, or
            // another exception type, fails the test.
            EXPECT_TRUE(e.code == errors::inputPastEnd || e.code == errors::overflow) << e.code;
            EXPECT_FALSE(e.file.empty());
        }
    }
}

}  // namespace
}  // namespace tarquell
