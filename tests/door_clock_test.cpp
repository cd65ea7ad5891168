#include "src/common/door_clock.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tests/fakes/door_fixture.hpp"

namespace tarquell {
namespace {

using testing::DoorFixture;

class DoorClockTexts : public DoorFixture {};

TEST_F(DoorClockTexts, TimeAndDateAreZeroPaddedToTheirWidths) {
    const struct {
        int year, month, day, hour, minute, second;
        const char* time;
        const char* date;
    } cases[] = {
        {2026, 12, 22, 20, 18, 43, "20:18:43", "12-22-2026"},
        {2027, 1, 5, 7, 3, 9, "07:03:09", "01-05-2027"},
        {1999, 12, 31, 23, 59, 59, "23:59:59", "12-31-1999"},
        {2000, 2, 29, 0, 0, 0, "00:00:00", "02-29-2000"},
        // The year's last four digits, zero-padded.
        {12026, 3, 4, 5, 6, 7, "05:06:07", "03-04-2026"},
        {10005, 6, 7, 8, 9, 10, "08:09:10", "06-07-0005"},
    };
    for (const auto& c : cases) {
        fake.clock.set(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(timeOfDayText(session()), c.time) << c.time;
        EXPECT_EQ(dateText(session()), c.date) << c.date;
    }
}

// A deadline far off, or none that is a number, is a wait of one day: never a
// conversion out of range (a long is 32 bits on some targets).
TEST_F(DoorClockTexts, AWaitRunsToTheFirstSecondPastItsDeadlineAndAtMostADay) {
    fake.clock.set(2027, 1, 2, 10, 0, 0);
    const float now = secondsSinceMidnight(session());
    EXPECT_EQ(millisecondsUntilPast(session(), now + 2), 3000);
    EXPECT_EQ(millisecondsUntilPast(session(), now - 1), 0);
    EXPECT_EQ(millisecondsUntilPast(session(), now + 86'400), 86'400'000);
    for (const float far : {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(millisecondsUntilPast(session(), far), 86'400'000) << far;
}

}  // namespace
}  // namespace tarquell
