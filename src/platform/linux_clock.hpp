#pragma once
// The machine's local date and time.

#include "src/platform/clock.hpp"

namespace tarquell {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (negative before it).
long civilDayNumber(int year, int month, int day);

// Local time from clock_gettime(CLOCK_REALTIME) in the zone of TZ, read anew
// on every call. Tools that fake the time of day intercept that call.
class LinuxClock : public Clock {
public:
    LocalTime now() override;
};

}  // namespace tarquell
