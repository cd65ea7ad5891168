#pragma once
// The door's clock: seconds since the midnight before the door started.
// It does not wrap at midnight: after midnight it goes on past 86 400, so
// deadlines set before midnight still fall due after it.

#include <string>

namespace tarquell {

struct DoorSession;

float secondsSinceMidnight(DoorSession& session);
// "HH:MM:SS" on the 24-hour clock.
std::string timeOfDayText(DoorSession& session);
// "MM-DD-YYYY".
std::string dateText(DoorSession& session);
// Milliseconds until secondsSinceMidnight() exceeds `deadline`; 0 when it already does.
long millisecondsUntilPast(DoorSession& session, float deadline);

}  // namespace tarquell
