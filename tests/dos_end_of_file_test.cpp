// Files written by DOS editors end in Ctrl-Z: the mark is no data.

#include <gtest/gtest.h>

#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

struct EndMarkCase {
    const char* levels;  // the configuration after line 6
    const char* callerLevel;
    int status;
};

std::ostream& operator<<(std::ostream& out, const EndMarkCase& c) {
    return out << ::testing::PrintToString(std::string(c.levels)) << " level \"" << c.callerLevel << '"';
}

class EndMarkRun : public DoorFixture, public ::testing::WithParamInterface<EndMarkCase> {};

// A trailing ^Z once read as a level of 0, which let in every caller whose
// level reads 0 (an empty or non-numeric line 15).
TEST_P(EndMarkRun, ATrailingCtrlZAddsNoLevel) {
    const EndMarkCase& c = GetParam();
    localCaller("LEVELS", c.levels, {{15, c.callerLevel}});
    fake.files.files["DOOR.SYS"] += "\x1a";
    fake.console.type("\r", 1);
    EXPECT_EQ(run("door.cfg"), c.status);
    EXPECT_TRUE(log().empty()) << log();
    EXPECT_EQ(session().config.allowedLevels, (std::vector<std::int32_t>{10, 20}));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EndMarkRun,
    ::testing::Values(EndMarkCase{"10\r\n20\r\n\x1a", "", 1}, EndMarkCase{"10\r\n20\r\n\x1a", "abc", 1},
                      EndMarkCase{"10\r\n20\x1a", "0", 1}, EndMarkCase{"10, 20\r\n\x1a\r\n", "", 1},
                      EndMarkCase{"10\r\n20\r\n\x1a", "20", 0}, EndMarkCase{"10\r\n20\r\n\x1a" "30\r\n", "30", 30}));

}  // namespace
}  // namespace tarquell::testing
