#pragma once
// The door's purpose: let the caller pass by security level or by age.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarquell {

struct DoorSession;
struct LocalTime;

// Shows the banner, runs the check the configuration selects, and ends the
// door through the passed or the denied ending. Never returns.
[[noreturn]] void runAccessCheck(DoorSession& session);

// True when the level is in the list.
bool levelAllowed(std::int32_t level, const std::vector<std::int32_t>& allowedLevels);
// True when a caller born on `birthDate` (MM/DD/YY or MM-DD-YY: month in
// characters 1-2, day in 4-5, year in the last two) has reached minimumAge
// on `today`. A two-digit year is read in the century that puts it on or
// before today's year; a date whose pieces make no date is refused.
bool ageAllowed(std::string_view birthDate, int minimumAge, const LocalTime& today);

}  // namespace tarquell
