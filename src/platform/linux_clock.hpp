#pragma once
// The machine's local date and time.

#include "src/platform/clock.hpp"

namespace tarquell {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (negative before it).
long civilDayNumber(int year, int month, int day);

// Local time from clock_gettime(CLOCK_REALTIME) in the zone of TZ (else
// /etc/localtime), read once when the clock is made: a reading touches no
// file. Tools that fake the time of day intercept clock_gettime.
class LinuxClock : public Clock {
public:
    LinuxClock();
    // Throws DoorError when the system clock cannot be read.
    LocalTime now() override;
    // CLOCK_MONOTONIC: no time zone, no file, no conversion.
    long long steadyMilliseconds() override;
};

}  // namespace tarquell
