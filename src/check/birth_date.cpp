#include "src/check/birth_date.hpp"

#include <cstddef>

#include "src/common/number_from_text.hpp"

namespace tarquell {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// The value of a text of digits only (short enough for an int).
int digitsValue(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

std::optional<CalendarDate> validDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return CalendarDate{year, month, day};
}

// The Gregorian date of a Julian day number (days counted from noon,
// 1 January 4713 BC of the Julian calendar).
CalendarDate dateOfJulianDay(long julianDay) {
    // Days since 1 March of year 0, so that the leap day ends each year.
    const long days = julianDay - 1721120;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;                                         // 0..146096
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // 0..365
    const long monthFromMarch = (5 * dayOfYear + 2) / 153;                              // 0..11
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), month, day};
}

// MM/DD/ or MM-DD- followed by `yearDigits` digits: the year's digits, or
// an empty view when the line has another form.
std::string_view longFormYear(std::string_view line, std::size_t yearDigits) {
    if (line.size() != 6 + yearDigits) return {};
    const char separator = line[2];
    if ((separator != '/' && separator != '-') || line[5] != separator) return {};
    if (!allDigits(line.substr(0, 2)) || !allDigits(line.substr(3, 2)) || !allDigits(line.substr(6))) return {};
    return line.substr(6);
}

std::optional<CalendarDate> longForm(std::string_view line, int year) {
    return validDate(year, digitsValue(line.substr(0, 2)), digitsValue(line.substr(3, 2)));
}

// The piece of `text` at 1-based position `first`, `length` characters,
// cut off at the end of the text.
std::string_view piece(std::string_view text, std::size_t first, std::size_t length) {
    if (first - 1 >= text.size()) return {};
    return text.substr(first - 1, length);
}

// MM/DD/YY and MM-DD-YY, read by position: the separators are not looked at,
// and the day is only held to 1..31, as the door has always read this form.
std::optional<CalendarDate> twoDigitYearForm(std::string_view line, int currentYear) {
    const std::string_view yearPiece = line.size() < 2 ? line : line.substr(line.size() - 2);
    if (yearPiece.size() != 2 || !allDigits(yearPiece)) return std::nullopt;
    const int month = toInteger16(numberFromText(piece(line, 1, 2)));
    const int day = toInteger16(numberFromText(piece(line, 4, 2)));
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    int year = 2000 + digitsValue(yearPiece);
    if (year > currentYear) year -= 100;
    return CalendarDate{year, month, day};
}

}  // namespace

std::optional<CalendarDate> readBirthDate(std::string_view line, int currentYear) {
    if (line.size() == 7 && allDigits(line) && line[0] != '0') return dateOfJulianDay(digitsValue(line));

    const std::string_view fourDigits = longFormYear(line, 4);
    if (!fourDigits.empty()) {
        if (fourDigits[0] == '0') return std::nullopt;
        return longForm(line, digitsValue(fourDigits));
    }
    const std::string_view threeDigits = longFormYear(line, 3);
    if (!threeDigits.empty()) {
        const int yearLess1900 = digitsValue(threeDigits);
        if (yearLess1900 < 100 || yearLess1900 > 199) return std::nullopt;
        return longForm(line, 1900 + yearLess1900);
    }
    if (line.size() > 8) return std::nullopt;
    return twoDigitYearForm(line, currentYear);
}

}  // namespace tarquell
