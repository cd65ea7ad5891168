// The access check as the caller's terminal receives it, byte for byte.

#include <gtest/gtest.h>

#include "src/check/access_check.hpp"
#include "src/startup/start_door.hpp"
#include "tests/fakes/caller_bytes.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

const std::string levelMessage = std::string(22, ' ') + "Checking your Security Level... ";
const std::string ageMessage = std::string(22, ' ') + "Checking your age... ";

class AccessCheck : public DoorFixture {};

// The number pairs replace lines of the caller's drop file: 15 holds the level, 20 the graphics
// setting, 32 the birth date. Level 20 stands in the list, so the run ends with 0, the status of a
// pass.
TEST_F(AccessCheck, PassedCallerReceivesTheBannerAndThePassLines) {
    remoteCaller("LEVELS", "10\r\n20\r\n30\r\n", {{15, "20"}});
    EXPECT_EQ(run("door.cfg"), 0);
    EXPECT_EQ(fake.waiter.stopStatus, 0) << "a second stop signal keeps the pass";
    EXPECT_EQ(fake.line.sent(), expectedOpeningBytes(levelMessage) + expectedPassBytes());
    EXPECT_EQ(fake.line.openTexts, (std::vector<std::string>{"COM1:2400,N,8,1,CS,DS,CD"}));
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"close", "mcr>0", "mcr<1"}));
}

// Level 25 is missing from 10, 20, 30, and the refused level itself becomes the exit status. The
// Enter typed at 5 seconds answers the closing prompt.
TEST_F(AccessCheck, RefusedCallerConfirmsAndLeavesWithTheLevel) {
    remoteCaller("LEVELS", "10\r\n20\r\n30\r\n", {{15, "25"}});
    fake.line.callerTypes("\r", 5);
    EXPECT_EQ(run("door.cfg"), 25);
    EXPECT_EQ(fake.waiter.stopStatus, 25) << "a second stop signal keeps the refusal";
    EXPECT_EQ(fake.line.sent(), expectedOpeningBytes(levelMessage) + expectedRefusalBytes(""));
    // The order is part of the check: a refusal has an mcr entry before the close, where a pass
    // closes first.
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"mcr>3", "close", "mcr<3"}));
}

// The level list is empty here, so only the birth date can let this caller pass.
TEST_F(AccessCheck, AgeCheckTellsTheCallerSo) {
    remoteCaller("AGE 18", "", {{15, "30"}, {32, "01/01/70"}});
    EXPECT_EQ(run("door.cfg"), 0);
    EXPECT_EQ(fake.line.sent(), expectedOpeningBytes(ageMessage) + expectedPassBytes());
}

TEST_F(AccessCheck, WithoutGraphicsNoEscapeSequenceIsSent) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}, {20, "NG"}});
    fake.line.callerTypes("ok\r", 1);
    EXPECT_EQ(run("door.cfg"), 25);
    EXPECT_EQ(fake.line.sent().find('\x1b'), std::string::npos);
    EXPECT_NE(fake.line.sent().find("] to continue...ok\r\n"), std::string::npos);
}

TEST_F(AccessCheck, PageLengthEightPausesRightAfterTheBanner) {
    remoteCaller("LEVELS", "10\r\n", {{15, "10"}, {21, "10"}});
    fake.line.callerTypes("\r", 1);
    EXPECT_EQ(run("door.cfg"), 0);
    const std::string sent = fake.line.sent();
    const std::string bannerEnd = " \xC8" + std::string(27, '\xCD') + "\xBC \r\n";
    // Equal positions mean that nothing stands between banner and prompt. If both were missing,
    // the left side would be npos while the right wraps round to 32, so the check still fails.
    EXPECT_EQ(sent.find("\r\n\x1b[1;37;40mMore: ("), sent.find(bannerEnd) + bannerEnd.size());
}

// Nothing is typed, so only the time limit can end the prompt, and the status must still be 25,
// not 0.
TEST_F(AccessCheck, RefusedCallerWhoDoesNotAnswerLeavesRefused) {
    remoteCaller("LEVELS", "10\r\n", {{15, "25"}});
    EXPECT_EQ(run("door.cfg"), 25);
    EXPECT_NE(fake.line.sent().find("No input in 5 minutes!  Returning to BBS.\r\n"), std::string::npos);
}

// A typo in the configuration or the drop file must refuse, never let through.
TEST_F(AccessCheck, TheGateFailsClosedOnATypo) {
    // A refused level 0 gives status 1, because 0 would read as a pass. An empty list entry or an
    // unreadable level must therefore not count as a listed 0.
    const struct {
        std::string checkSpec;
        std::string levels;
        std::string level;
        int status;
    } cases[] = {
        {"LEVELS", "10\r\n20\r\n30\r\n\r\n", "0", 1},
        {"LEVELS", "10,20,30,", "0", 1},
        {"LEVELS", "10\r\n0\r\n", "0", 0},  // a written 0 is a level
        {"LEVELS", "0, 10", "N/A", 1},
        {"LEVELS", "0, 10", "", 1},
        {"LEVELS", "10, 20", "20.5", 0},  // the number rule: 20
        {"MINIMUM AGE 30 ", "", "21", 21},
        {"AGE 30+", "", "21", 21},
        {"MINIMUM AGE: 30 years", "", "21", 21},
    };
    for (const auto& c : cases) {
        FakePlatform other;
        other.clock.set(2026, 12, 24, 12, 0, 0);
        // Born 03/15/2005, the caller is 21 on 12/24/2026: under 30, so the age rows are refused
        // with level 21 as status.
        writeRemoteCallerFiles(other.files, c.checkSpec, c.levels, {{15, c.level}, {32, "03/15/2005"}});
        other.line.callerTypes("\r", 5);
        DoorSession door(other.platform());
        EXPECT_EQ(runDoor(door, "door.cfg"), c.status) << c.checkSpec << " " << ::testing::PrintToString(c.levels)
                                                       << " level " << c.level;
        // A logged error can also end a run with status 1, so the missing log shows that the check
        // itself refused.
        EXPECT_EQ(other.files.files.count("morvasek.err"), 0u) << c.checkSpec;
    }
}

// Past 2038, where a 32-bit time_t ends: the age is still the date's.
TEST(AgeCheck, HoldsPast2038) {
    // On 06/01/2039 the caller born 05/31/2021 has been 18 for a day, and the one born 06/02/2021
    // is still 17 and leaves with level 30.
    const struct {
        std::string birthDate;
        int status;
    } cases[] = {{"06/01/1975", 0}, {"05/31/2021", 0}, {"06/02/2021", 30}, {"01/15/2030", 30}};
    for (const auto& c : cases) {
        FakePlatform other;
        other.clock.set(2039, 6, 1, 12, 0, 0);
        writeRemoteCallerFiles(other.files, "AGE 18", "", {{15, "30"}, {32, c.birthDate}});
        other.line.callerTypes("\r", 5);
        DoorSession door(other.platform());
        EXPECT_EQ(runDoor(door, "door.cfg"), c.status) << "born " << c.birthDate;
        EXPECT_EQ(other.files.files.count("morvasek.err"), 0u) << "born " << c.birthDate;
    }
}

TEST(LevelList, TheLevelMustBeListed) {
    const std::vector<std::int32_t> list{10, 20, 20, 30, 65535};
    EXPECT_TRUE(levelAllowed(30, list));
    EXPECT_TRUE(levelAllowed(20, list));
    EXPECT_TRUE(levelAllowed(65535, list));
    // The argument is -1, which cut to 16 bits would be 65535, a listed level.
    EXPECT_FALSE(levelAllowed(65535 - 65536, list));  // no 16-bit wrap
    EXPECT_FALSE(levelAllowed(0, list));
    EXPECT_FALSE(levelAllowed(0, {}));
}

}  // namespace
}  // namespace tarquell::testing
