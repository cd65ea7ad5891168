/*
 * Feeds configuration text to parseConfigFile and compares the DoorConfig or DoorError that comes
 * back. The input is built in memory, in most tests from the five shared lines of head plus a
 * sixth line that chooses the mode: with AGE in it the result is a minimum age and an empty level
 * list, otherwise the text after it becomes the list of allowed levels. Failure cases go through
 * errorCode, so that success and failure compare as plain numbers. The last two tests use huge and
 * random input.
 */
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

// 0 stands for a parse that succeeded, so one table can mix good and bad input. An exception of
// another type is not caught here and fails the calling test.
int errorCode(const std::string& content) {
    try {
        parseConfigFile(content);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

TEST(ConfigFile, ReadsTheFiveLinesAndTheUpperCasedSelector) {
    const DoorConfig config = parseConfigFile(head + "security \xe4 levels\r\n10\r\n");
    EXPECT_EQ(config.bbsName, "Harbour BBS");
    EXPECT_EQ(config.sysopName, "Jo Sysop");
    EXPECT_EQ(config.dropFilePath, "/bbs/node1/DOOR.SYS");
    EXPECT_EQ(config.lockedSpeed, "NO");
    EXPECT_EQ(config.checkSpec, "SECURITY \xe4 LEVELS");  // only a to z change
    EXPECT_EQ(config.minimumAge, 0);
    EXPECT_EQ(config.allowedLevels, Levels{10});
}

TEST(ConfigFile, AgeModeTakesTheLastTwoCharactersOfLineSix) {
    const struct {
        std::string line6;
        int age;
        std::string checkSpec;
    } cases[] = {
        {"Age21", 21, "AGE21"},
        {"MINIMUM AGE 21", 21, "MINIMUM AGE 21"},
        {"AGE=21", 21, "AGE=21"},
        {"AGE 9", 9, "AGE 9"},
        {"AGE9", 0, "AGE9"},  // "E9" holds no number
        {"AGE", 0, "AGE"},
        {"age 18", 18, "AGE 18"},
        {"PAGE 2.5", 0, "PAGE 2.5"},  // "AGE" inside a word; ".5" is 0.5, which rounds to 0
    };
    for (const auto& c : cases) {
        const DoorConfig config = parseConfigFile(head + c.line6 + "\r\n10\r\n20\r\n");
        EXPECT_EQ(config.checkSpec, c.checkSpec) << c.line6;
        EXPECT_EQ(config.minimumAge, c.age) << c.line6;
        EXPECT_TRUE(config.allowedLevels.empty()) << c.line6;
    }
}

TEST(ConfigFile, AgeModeReadsNothingAfterLineSix) {
    // No line 7 is no error, and junk there is not read.
    EXPECT_EQ(parseConfigFile(head + "AGE 18").minimumAge, 18);
    EXPECT_EQ(parseConfigFile(head + "AGE 18\r\n40000,&H99999\r\n").minimumAge, 18);
}

TEST(ConfigFile, LevelListForms) {
    // Commas, blanks and line ends separate levels, and a comma with a blank after it counts once.
    // An empty item reads as 0, yet the line end that closes the last line adds none: one CR LF
    // after 30 ends the list at 30, a second adds a 0. Halves go to the even neighbour: 99.5 gives
    // 100, 20.5 gives 20.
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
        {"10\r\n\r\n20\r\n", {10, 0, 20}},
        {"10\r\n20\r\n30\r\n\r\n", {10, 20, 30, 0}},
        {"10,,20", {10, 0, 20}},
        {"\r\n", {0}},
        {"-5, 32767, -32768, 99.5, 20.5, &H10", {-5, 32767, -32768, 100, 20, 16}},
        {"255 256 32768 40000 65535 65535.5 &HFFFF", {255, 256, 32768, 40000, 65535, 65536, 65535}},
        {"2147483647, -2147483648, 2147483646.5", {2147483647, -2147483648, 2147483646}},
        {"ten, 5 levels", {0, 5, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseConfigFile(head + "SECURITY\r\n" + c.rest).allowedLevels, c.levels)
            << testing::PrintToString(c.rest);
}

TEST(ConfigFile, LfOnlyCrOnlyAndCrLfFilesReadTheSame) {
    // The empty line must give exactly one 0 between 10 and 20; taking CR LF for two line ends
    // would add more.
    const std::string lines[] = {"My BBS", "Sysop", "x", "/bbs/door.sys", "19200", "Levels", "10", "", "20 30"};
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        std::string content;
        for (const std::string& line : lines) content += line + lineEnd;
        const DoorConfig config = parseConfigFile(content);
        EXPECT_EQ(config.bbsName, "My BBS");
        EXPECT_EQ(config.dropFilePath, "/bbs/door.sys");
        EXPECT_EQ(config.lockedSpeed, "19200");
        EXPECT_EQ(config.checkSpec, "LEVELS");
        EXPECT_EQ(config.allowedLevels, (Levels{10, 0, 20, 30})) << testing::PrintToString(lineEnd);
    }
}

TEST(ConfigFile, EveryLevelIsKeptHoweverMany) {
    std::string rest;
    Levels expected;
    for (int level = 1; level <= 250; ++level) {
        // 250 is not a multiple of 3, so it is named here to close the text with a line end
        // instead of a comma.
        rest += std::to_string(level) + (level % 3 == 0 || level == 250 ? "\r\n" : ", ");
        expected.push_back(static_cast<std::int16_t>(level));
    }
    EXPECT_EQ(parseConfigFile(head + "SECURITY\r\n" + rest).allowedLevels, expected);
}

TEST(ConfigFile, Failures) {
    // 2147483647.5 would round to 2147483648, one past the largest 32-bit value, and so overflows,
    // while 2147483646.5 in the list test rounds down and still fits.
    const struct {
        std::string content;
        int code;
    } cases[] = {
        {"", errors::inputPastEnd},
        {"BBS\r\nSysop\r\nx\r\ndoor.sys\r\nNO\r\n", errors::inputPastEnd},  // five lines
        {"BBS\nSysop\nx\ndoor.sys\nNO", errors::inputPastEnd},
        {head + "SECURITY", errors::inputPastEnd},  // level mode, nothing after line 6
        {head + "SECURITY\r\n", errors::inputPastEnd},
        {head + "SECURITY\r\n10, 40000, 65535\r\n", 0},
        {head + "SECURITY\r\n10, 2147483648\r\n", errors::overflow},
        {head + "SECURITY\r\n2147483647.5\r\n", errors::overflow},
        {head + "SECURITY\r\n-2147483649\r\n", errors::overflow},
        {head + "SECURITY\r\n&H100000000\r\n", errors::overflow},
        {head + "MINIMUM AGE 99", 0},
        {head + "SECURITY\r\n1e999\r\n", errors::overflow},
        {head + "AGE 1e999", 0},  // only the last two characters count: "99"
    };
    for (const auto& c : cases) EXPECT_EQ(errorCode(c.content), c.code) << testing::PrintToString(c.content);
}

TEST(ConfigFile, AHugeFirstLineLandsWholeInTheBbsName) {
    std::string name(10'000'000, 'N');
    // A NUL is no line end, and comparing whole strings shows a name cut short there.
    name[123] = '\0';
    const DoorConfig config = parseConfigFile(name + "\r\nSysop\r\nx\r\nd\r\nNO\r\nAGE 21\r\n");
    EXPECT_EQ(config.bbsName, name);
    EXPECT_EQ(config.minimumAge, 21);
}

TEST(ConfigFile, BinaryJunkGivesAValueOrADoorError) {
    std::string junk;
    unsigned state = 12345;
    for (int i = 0; i < 200'000; ++i) {
        // Unsigned arithmetic wraps without undefined behaviour and the seed is constant, so a
        // failing run repeats. The byte comes from bits 16 to 23, as the low bits of such a
        // generator repeat after short cycles.
        state = state * 1103515245u + 12345u;
        junk.push_back(static_cast<char>(state >> 16));
    }
    for (std::size_t length : {0u, 7u, 100u, 5'000u, 200'000u}) {
        const std::string content = junk.substr(0, length);
        try {
            const DoorConfig config = parseConfigFile(content);
            // The two values come from different lines and upper-casing keeps the length, so
            // together they cannot outgrow the input.
            EXPECT_LE(config.bbsName.size() + config.checkSpec.size(), content.size());
        } catch (const DoorError& e) {
            EXPECT_TRUE(e.code == errors::inputPastEnd || e.code == errors::overflow) << e.code;
        }
    }
}

}  // namespace
}  // namespace tarquell
