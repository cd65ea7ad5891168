#include "src/common/door_clock.hpp"

#include <string>

#include "src/common/rounded_down.hpp"
#include "src/door_session.hpp"

namespace tarquell {

namespace {

// `value` in decimal, padded with zeros to `width` characters, the sign
// counting among them ("%0*d"), without the C library's formatted output.
std::string zeroPadded(int value, int width) {
    const bool negative = value < 0;
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    const int padding = width - static_cast<int>(digits.size()) - (negative ? 1 : 0);
    return (negative ? "-" : "") + std::string(padding > 0 ? padding : 0, '0') + digits;
}

double wholeSecondsOf(DoorSession& session, const LocalTime& t) {
    if (!session.clockOriginDay) session.clockOriginDay = t.dayNumber;  // unreadable when the session was made
    const double days = static_cast<double>(t.dayNumber - *session.clockOriginDay);
    return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

}  // namespace

float secondsSinceMidnight(DoorSession& session) {
    return static_cast<float>(wholeSecondsOf(session, session.platform.clock.now()));
}

std::string timeOfDayText(DoorSession& session) {
    const LocalTime t = session.platform.clock.now();
    return zeroPadded(t.hour % 100, 2) + ':' + zeroPadded(t.minute % 100, 2) + ':' + zeroPadded(t.second % 100, 2);
}

std::string dateText(DoorSession& session) {
    const LocalTime t = session.platform.clock.now();
    return zeroPadded(t.month % 100, 2) + '-' + zeroPadded(t.day % 100, 2) + '-' + zeroPadded(t.year % 10000, 4);
}

long millisecondsUntilPast(DoorSession& session, float deadline) {
    const LocalTime t = session.platform.clock.now();
    const double now = wholeSecondsOf(session, t);
    const double firstSecondPast = roundedDown(static_cast<double>(deadline)) + 1.0;
    if (now >= firstSecondPast) return 0;
    // At most a day, which a long holds everywhere: a deadline far off (or
    // not a number) is looked at again then, never converted out of range.
    constexpr double longestWait = 86'400'000;
    const double wait = (firstSecondPast - now) * 1000.0;
    return static_cast<long>(wait < longestWait ? wait : longestWait) - t.millisecond;
}

}  // namespace tarquell
