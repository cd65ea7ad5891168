#pragma once
// A clock that moves only when a test (or a fake wait) moves it.

#include "src/platform/clock.hpp"

namespace tarquell::testing {

class FakeClock : public Clock {
public:
    // Local date and time of day to start from.
    void set(int year, int month, int day, int hour, int minute, int second);
    void advanceMilliseconds(long long milliseconds) { nowMs_ += milliseconds; }
    void advanceSeconds(double seconds) { nowMs_ += static_cast<long long>(seconds * 1000); }
    long long milliseconds() const { return nowMs_; }
    void setMilliseconds(long long milliseconds) { nowMs_ = milliseconds; }
    // Throws as the system clock does when it cannot be read (DoorError 6,
    // "the system clock") once this many readings have been taken; negative:
    // never.
    int readingsBeforeFailure = -1;
    LocalTime now() override;

private:
    long long nowMs_ = 0;  // milliseconds since 1970-01-01 00:00 local time
};

}  // namespace tarquell::testing
