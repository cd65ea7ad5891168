/*
 * Keeps the time as one count of milliseconds, which set() computes from a calendar date and now()
 * splits back into date and time of day. Reading the clock does not advance it.
 */
#include "tests/fakes/fake_clock.hpp"

#include "src/door_error.hpp"

namespace tarquell::testing {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last. For
    // 1970-01-01 the year becomes 1969 and the day of that year 306; the total less 719468 is 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

void FakeClock::set(int year, int month, int day, int hour, int minute, int second) {
    nowMs_ = (daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second) * 1000LL;
}

LocalTime FakeClock::now() {
    // Tested before counting down: with 2, two readings succeed and the third and later ones
    // throw, as the counter stays at 0. A negative value passes both tests.
    if (readingsBeforeFailure == 0) throw DoorError{errors::overflow, "the system clock"};
    if (readingsBeforeFailure > 0) --readingsBeforeFailure;
    LocalTime t;
    const long long days = nowMs_ / 86400000LL;
    long long rest = nowMs_ % 86400000LL;
    civilFromDays(days, t.year, t.month, t.day);
    t.dayNumber = static_cast<long>(days);
    t.hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    t.minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    t.second = static_cast<int>(rest / 1000);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

}  // namespace tarquell::testing
