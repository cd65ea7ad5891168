#include "src/platform/linux_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/fakes/scoped_time_zone.hpp"

namespace tarquell {
namespace {

TEST(LinuxClock, CivilDayNumberCountsDaysFrom1970) {
    const struct {
        int year, month, day;
        long number;
    } cases[] = {
        {1970, 1, 1, 0},      {1969, 12, 31, -1},   {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
        {2026, 12, 22, 20809}, {2100, 3, 1, 47541}, {1900, 3, 1, -25508},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(civilDayNumber(c.year, c.month, c.day), c.number) << c.year << '-' << c.month << '-' << c.day;
    }
}

TEST(LinuxClock, DayNumberStepsByOneAcrossEveryKindOfMidnight) {
    // Each date paired with the day after it: month, year, leap-day and
    // century boundaries.
    const struct {
        int year, month, day;
        int nextYear, nextMonth, nextDay;
    } cases[] = {
        {2026, 12, 31, 2027, 1, 1}, {2026, 1, 31, 2026, 2, 1}, {2024, 2, 28, 2024, 2, 29},
        {2024, 2, 29, 2024, 3, 1},  {2023, 2, 28, 2023, 3, 1}, {2100, 2, 28, 2100, 3, 1},
        {2000, 2, 28, 2000, 2, 29}, {1969, 12, 31, 1970, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(civilDayNumber(c.nextYear, c.nextMonth, c.nextDay), civilDayNumber(c.year, c.month, c.day) + 1)
            << c.year << '-' << c.month << '-' << c.day;
    }
}

// Zones whose local date differs from the UTC date for part of each day, so
// a day number taken from the epoch seconds shows up as wrong.
class LinuxClockZone : public ::testing::TestWithParam<const char*> {};

TEST_P(LinuxClockZone, AgreesWithLocaltimeOfTheSameSecond) {
    ScopedTimeZone zone(GetParam());
    LinuxClock clock;
    LocalTime now{};
    std::tm expected{};
    // The same clock as the door's: time() reads a coarser one, which can
    // still show the last second when the door's already shows the next.
    const auto secondNow = [] {
        timespec stamp{};
        ::clock_gettime(CLOCK_REALTIME, &stamp);
        return stamp.tv_sec;
    };
    for (;;) {  // until no second boundary falls between the readings
        const std::time_t before = secondNow();
        now = clock.now();
        const std::time_t after = secondNow();
        if (before == after) {
            ::localtime_r(&before, &expected);
            break;
        }
    }
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    EXPECT_EQ(now.minute, expected.tm_min);
    EXPECT_EQ(now.second, expected.tm_sec);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_EQ(now.dayNumber, civilDayNumber(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday));
}

INSTANTIATE_TEST_SUITE_P(LinuxClock, LinuxClockZone,
                         ::testing::Values("UTC0", "<+14>-14", "<-12>12", "<+0530>-5:30", "EST5EDT,M3.2.0,M11.1.0"));

// Past 2038, where a 32-bit time_t ends (Debian's armhf without
// _TIME_BITS=64): the reading's date and day number are still right.
TEST(LinuxClock, ReadsDatesPast2038) {
    ScopedTimeZone zone("UTC0");
    LinuxClock clock;  // reads the zone
    const LocalTime t = localTimeOf(timespec{2190542400, 250'000'000});  // 2039-06-01 12:00:00.25 UTC
    EXPECT_EQ(t.year, 2039);
    EXPECT_EQ(t.month, 6);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 250);
    EXPECT_EQ(t.dayNumber, 25353);
}

// The zone is read when the clock is made, not at every reading (each
// reading once looked at /etc/localtime again).
TEST(LinuxClock, TakesTheZoneWhenMadeAndKeepsIt) {
    ScopedTimeZone zone("<+12>-12");
    int madeHour = 0;
    int keptHour = 0;
    for (;;) {  // both readings within one second
        const std::time_t before = std::time(nullptr);
        ::setenv("TZ", "<-11>11", 1);  // no tzset here: the clock reads the zone itself
        LinuxClock clock;
        madeHour = clock.now().hour;
        ::setenv("TZ", "<+12>-12", 1);
        keptHour = clock.now().hour;
        if (std::time(nullptr) == before) break;
    }
    std::tm utc{};
    const std::time_t now = std::time(nullptr);
    ::gmtime_r(&now, &utc);
    EXPECT_EQ((utc.tm_hour - 11 + 24) % 24, madeHour);
    EXPECT_EQ(keptHour, madeHour);
}

}  // namespace
}  // namespace tarquell
