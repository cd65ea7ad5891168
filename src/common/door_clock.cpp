#include "src/common/door_clock.hpp"

#include <cstdio>

#include "src/common/rounded_down.hpp"
#include "src/door_session.hpp"

namespace tarquell {

namespace {

double wholeSecondsOf(const DoorSession& session, const LocalTime& t) {
    const double days = static_cast<double>(t.dayNumber - session.clockOriginDay);
    return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

}  // namespace

float secondsSinceMidnight(DoorSession& session) {
    return static_cast<float>(wholeSecondsOf(session, session.platform.clock.now()));
}

std::string timeOfDayText(DoorSession& session) {
    const LocalTime t = session.platform.clock.now();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
    return text;
}

std::string dateText(DoorSession& session) {
    const LocalTime t = session.platform.clock.now();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
    return text;
}

long millisecondsUntilPast(DoorSession& session, float deadline) {
    const LocalTime t = session.platform.clock.now();
    const double now = wholeSecondsOf(session, t);
    const double firstSecondPast = roundedDown(static_cast<double>(deadline)) + 1.0;
    if (now >= firstSecondPast) return 0;
    return static_cast<long>((firstSecondPast - now) * 1000.0) - t.millisecond;
}

}  // namespace tarquell
