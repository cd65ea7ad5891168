#include "src/platform/linux_clock.hpp"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "src/door_error.hpp"
#include "src/platform/errno_mapping.hpp"
#include "src/platform/linux_file_system.hpp"
#include "src/platform/owned_descriptor.hpp"
#include "src/platform/time_zone.hpp"

namespace tarquell {

long civilDayNumber(int year, int month, int day) { return static_cast<long>(daysFromCivil(year, month, day)); }

static_assert(sizeof(time_t) >= 8, "the clock needs a 64-bit time_t past 2038: build with _TIME_BITS=64");

namespace {

// A clock that cannot be read ends the door like any other error; a reading
// out of range (a 32-bit time_t past 2038, a year beyond int) is an overflow.
[[noreturn]] void clockFailed(int err) {
    throw DoorError{err == EOVERFLOW ? errors::overflow : doorErrorForErrno(err), "the system clock"};
}

// The zone the last clock made read; UTC until then.
TimeZone& processZone() {
    static TimeZone zone;
    return zone;
}

// A zone file's bytes: its size bounds no real zone (a few KiB), only a mistake.
std::optional<std::string> readZoneFile(const std::string& path) {
    const OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    try {
        return readRegularFile(file.get(), 1 << 20);
    } catch (const DoorError&) {
        return std::nullopt;
    }
}

}  // namespace

LinuxClock::LinuxClock() { processZone() = timeZoneNamed(std::getenv("TZ"), std::getenv("TZDIR"), readZoneFile); }

LocalTime LinuxClock::now() {
    timespec stamp{};
    if (::clock_gettime(CLOCK_REALTIME, &stamp) != 0) clockFailed(errno);
    return localTimeOf(stamp);
}

LocalTime localTimeOf(const timespec& stamp) { return localTimeIn(processZone(), stamp); }

LocalTime localTimeIn(const TimeZone& zone, const timespec& stamp) {
    const std::optional<LocalSeconds> local = localSecondsAt(zone, stamp.tv_sec);
    if (!local) clockFailed(EOVERFLOW);
    constexpr std::int64_t secondsPerDay = 86400;
    const std::int64_t day = local->seconds / secondsPerDay - (local->seconds % secondsPerDay < 0);
    const std::int64_t second = local->seconds - day * secondsPerDay;
    const CivilDate date = civilDateOfDay(day);
    if (date.year > std::numeric_limits<int>::max() || date.year < std::numeric_limits<int>::min()) {
        clockFailed(EOVERFLOW);
    }
    LocalTime result;
    result.year = static_cast<int>(date.year);
    result.month = date.month;
    result.day = date.day;
    result.hour = static_cast<int>(second / 3600);
    result.minute = static_cast<int>(second / 60 % 60);
    result.second = static_cast<int>(second % 60) + (local->inLeapSecond ? 1 : 0);
    result.millisecond = static_cast<int>(stamp.tv_nsec / 1'000'000);
    // The day changes at local midnight, not at the epoch's.
    result.dayNumber = static_cast<long>(day);
    return result;
}

long long LinuxClock::steadyMilliseconds() {
    timespec stamp{};
    ::clock_gettime(CLOCK_MONOTONIC, &stamp);
    return static_cast<long long>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1'000'000;
}

}  // namespace tarquell
