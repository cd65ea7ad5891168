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
// True when a caller born on `birthDate` (drop-file line 32, in one of the
// forms readBirthDate reads) has reached minimumAge on `today`: the full
// years between the two years, today's month and today's day, compared in
// that order, are not smaller than minimumAge, the birth month and the
// birth day. A birth date that cannot be read is refused.
bool ageAllowed(std::string_view birthDate, int minimumAge, const LocalTime& today);

}  // namespace tarquell
