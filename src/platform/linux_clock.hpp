#pragma once
// The machine's local date and time.

#include <time.h>

#include "src/platform/clock.hpp"
#include "src/platform/time_zone.hpp"

namespace tarquell {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (negative before it).
long civilDayNumber(int year, int month, int day);

// Local time from clock_gettime(CLOCK_REALTIME) in the zone of TZ (else
// /etc/localtime), read once when the clock is made, as the C library reads
// it but without its time-zone code (time_zone.hpp): a reading touches no
// file. Tools that fake the time of day intercept clock_gettime.
class LinuxClock : public Clock {
public:
    LinuxClock();
    // Throws DoorError (6 for a reading out of range, detail "the system
    // clock") when the system clock cannot be read.
    LocalTime now() override;
    // CLOCK_MONOTONIC: no time zone, no file, no conversion.
    long long steadyMilliseconds() override;
};

// A reading of CLOCK_REALTIME as local time, in the zone that a clock's
// making last read; throws as now() does.
LocalTime localTimeOf(const timespec& stamp);
// The same in a given zone.
LocalTime localTimeIn(const TimeZone& zone, const timespec& stamp);

}  // namespace tarquell
