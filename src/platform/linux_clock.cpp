#include "src/platform/linux_clock.hpp"

#include <time.h>

#include <cerrno>
#include <chrono>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"

namespace tarquell {

long civilDayNumber(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / static_cast<unsigned>(month) / static_cast<unsigned>(day)};
    return static_cast<long>(date.time_since_epoch().count());
}

static_assert(sizeof(time_t) >= 8, "the clock needs a 64-bit time_t past 2038: build with _TIME_BITS=64");

namespace {

// A clock that cannot be read ends the door like any other error; a reading
// out of range (a 32-bit time_t past 2038, a year beyond int) is an overflow.
[[noreturn]] void clockFailed(int err) {
    throw DoorError{err == EOVERFLOW ? errors::overflow : doorErrorForErrno(err), "the system clock"};
}

}  // namespace

LinuxClock::LinuxClock() { ::tzset(); }

LocalTime LinuxClock::now() {
    timespec stamp{};
    if (::clock_gettime(CLOCK_REALTIME, &stamp) != 0) clockFailed(errno);
    return localTimeOf(stamp);
}

LocalTime localTimeOf(const timespec& stamp) {
    // localtime_r keeps the zone that tzset read: no file is looked at here.
    const time_t seconds = stamp.tv_sec;
    tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) clockFailed(errno);

    LocalTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond = static_cast<int>(stamp.tv_nsec / 1'000'000);
    // From the local date, not the epoch seconds: the day changes at local midnight.
    result.dayNumber = civilDayNumber(result.year, result.month, result.day);
    return result;
}

long long LinuxClock::steadyMilliseconds() {
    timespec stamp{};
    ::clock_gettime(CLOCK_MONOTONIC, &stamp);
    return static_cast<long long>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1'000'000;
}

}  // namespace tarquell
