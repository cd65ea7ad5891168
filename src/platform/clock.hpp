#pragma once
// The local date and time of day.

namespace tarquell {

struct LocalTime {
    int year = 1993;  // four digits
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    long dayNumber = 0;  // days since 1970-01-01 of the local date
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
    // A count of milliseconds for the time between two events, which no
    // change of the time of day moves; by default taken from now().
    virtual long long steadyMilliseconds() {
        const LocalTime t = now();
        const long long seconds = ((static_cast<long long>(t.dayNumber) * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
        return seconds * 1000 + t.millisecond;
    }
};

}  // namespace tarquell
