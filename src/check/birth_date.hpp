#pragma once
// The caller's birth date as BBS packages write it in drop-file line 32.

#include <optional>
#include <string_view>

namespace tarquell {

struct CalendarDate {
    int year = 0;   // full year
    int month = 0;  // 1..12
    int day = 0;    // 1..31, within the month
};

// The date that `line` holds, or nothing when it cannot be read:
// - MM/DD/YYYY or MM-DD-YYYY: the year as written, 1000 to 9999;
// - MM/DD/YYY or MM-DD-YYY with 100 to 199: the year less 1900 (107 is 2007);
// - seven digits, the first not 0: a Julian day number (2440588 is
//   1 January 1970);
// - any other line of up to 8 characters (MM/DD/YY, MM-DD-YY): the month in
//   characters 1-2 and the day in 4-5 (each read as a number), the year in
//   the last two, which must be digits: YY is 20YY, or 19YY when 20YY is
//   after `currentYear`. Month 1-12 and day 1-31 are required.
// The first three forms must name a day of the calendar (29 February only
// in a leap year). An empty line and 00/00/00 are unreadable.
std::optional<CalendarDate> readBirthDate(std::string_view line, int currentYear);

}  // namespace tarquell
