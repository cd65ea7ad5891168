// Drop-file line 32 in the forms BBS packages write, read as a calendar date.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "src/check/birth_date.hpp"

namespace tarquell {

// It stands in CalendarDate's own namespace, outside the unnamed one, so that argument-dependent
// lookup finds it when GoogleTest prints a date. Months and days are not padded: 2026-6-15.
std::ostream& operator<<(std::ostream& out, const CalendarDate& date) {
    return out << date.year << '-' << date.month << '-' << date.day;
}

namespace {

struct Form {
    const char* line;
    std::optional<CalendarDate> date;  // nothing: unreadable
};

// Two unreadable results count as equal, and one unreadable against a date does not. Both must
// hold a value before the fields are looked at.
bool sameDate(const std::optional<CalendarDate>& a, const std::optional<CalendarDate>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->year == b->year && a->month == b->month && a->day == b->day;
}

// The year is passed in as 2026, so the two-digit rows keep their century whatever the clock says:
// 2000 + 27 is past 2026 and becomes 1927. Readable lines differ in length by form: ten characters
// for four-digit years, nine for three-digit, eight for two-digit and seven for day numbers. The
// forms also differ in strictness: 02/29/1975 is refused for its month's length, while 02/30/75 is
// kept, so a returned day need not exist in its month.
TEST(BirthDate, FormsReadAsTheirDateInTheYear2026) {
    const Form forms[] = {
        // Four-digit years, taken whole.
        {"03/10/1925", CalendarDate{1925, 3, 10}},
        {"03-10-1925", CalendarDate{1925, 3, 10}},
        {"12/31/2008", CalendarDate{2008, 12, 31}},
        {"02/29/1976", CalendarDate{1976, 2, 29}},
        {"02/29/2000", CalendarDate{2000, 2, 29}},
        {"02/29/1975", std::nullopt},
        {"02/29/1900", std::nullopt},
        {"06/31/1975", std::nullopt},
        {"13/10/1975", std::nullopt},
        {"00/10/1975", std::nullopt},
        {"06/00/1975", std::nullopt},
        {"06/15/0975", std::nullopt},
        {"00/00/0000", std::nullopt},
        {"06/15-1975", std::nullopt},  // mixed separators
        {"06.15.1975", std::nullopt},
        {"6/15/1975", std::nullopt},
        {"06/15/1975 ", std::nullopt},
        {"1975-03-10", std::nullopt},
        // Three-digit years: the year less 1900.
        {"07/04/105", CalendarDate{2005, 7, 4}},
        {"07-04-100", CalendarDate{2000, 7, 4}},
        {"02/29/104", CalendarDate{2004, 2, 29}},
        {"02/29/105", std::nullopt},
        {"07/04/099", std::nullopt},
        {"07/04/200", std::nullopt},
        // Seven digits: a Julian day number.
        {"2440588", CalendarDate{1970, 1, 1}},
        {"2442482", CalendarDate{1975, 3, 10}},
        {"2451604", CalendarDate{2000, 2, 29}},
        {"2454823", CalendarDate{2008, 12, 22}},
        {"0244248", std::nullopt},
        {"2442482 ", std::nullopt},
        {"24424820", std::nullopt},
        {"244248", std::nullopt},
        // Two-digit years, read by position as the door always has.
        {"06/15/75", CalendarDate{1975, 6, 15}},
        {"06-15-75", CalendarDate{1975, 6, 15}},
        {"06/15/26", CalendarDate{2026, 6, 15}},  // this year's 26
        {"06/15/27", CalendarDate{1927, 6, 15}},  // 2027 is yet to come
        {"01/01/00", CalendarDate{2000, 1, 1}},
        {"06x15y75", CalendarDate{1975, 6, 15}},  // the separators are not looked at
        {" 6/15/75", CalendarDate{1975, 6, 15}},
        {"02/30/75", CalendarDate{1975, 2, 30}},  // day 1-31 only, as before
        {"1/5/75", std::nullopt},                 // day piece "/7" reads 0
        {"13/01/70", std::nullopt},
        {"06/32/75", std::nullopt},
        {"06/15/x5", std::nullopt},
        {"06/15/75 ", std::nullopt},
        {"00/00/00", std::nullopt},
        {"", std::nullopt},
        {"7", std::nullopt},
    };
    for (const Form& form : forms) {
        const std::optional<CalendarDate> read = readBirthDate(form.line, 2026);
        // EXPECT lets the remaining rows run after a failure, and the quotes in the message make
        // leading and closing blanks visible.
        EXPECT_TRUE(sameDate(read, form.date))
            << '"' << form.line << "\" read as " << (read ? ::testing::PrintToString(*read) : "unreadable");
    }
}

// Walks the day numbers one by one beside a calendar kept by the test itself, so an error at a
// month end or leap day shows up on the day it happens. Dates after 2026 must be read too: the
// year argument does not limit this form.
TEST(BirthDate, JulianDaysCountOnAcrossCenturies) {
    // Every day from 1 January 1900 (2415021) on, for two centuries, follows
    // the one before.
    CalendarDate expected{1900, 1, 1};
    const auto next = [](CalendarDate d) {
        // Both century cases lie in the range: 1900 has no 29 February and 2000 has one.
        const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
        const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The day is raised first and then compared: 28 February 1900 becomes 29, which is over
        // 28, and turns into 1 March. In 2000 the same step stays at 29 February.
        if (++d.day > lengths[d.month - 1]) {
            d.day = 1;
            if (++d.month > 12) {
                d.month = 1;
                ++d.year;
            }
        }
        return d;
    };
    // The 73,000 days run to 12 November 2099, and the numbers keep seven digits throughout, as
    // this form needs.
    for (long julianDay = 2415021; julianDay < 2415021 + 200 * 365; ++julianDay) {
        const std::optional<CalendarDate> read = readBirthDate(std::to_string(julianDay), 2026);
        // ASSERT stops at the first wrong day, since one slip in the count would otherwise be
        // reported again for thousands of later days.
        ASSERT_TRUE(sameDate(read, expected)) << julianDay << " expected " << expected;
        expected = next(expected);
    }
}

}  // namespace
}  // namespace tarquell
