#include "src/common/number_from_text.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "src/common/rounded_down.hpp"
#include "src/door_error.hpp"

namespace tarquell {

namespace {

// Significant decimal digits kept for the conversion. A double never needs
// more than 767 to round correctly; the digits beyond are summed up in one
// nonzero digit when any of them is nonzero.
constexpr std::size_t keptDigits = 800;

// Beyond these decimal exponents (value = 0.ddd x 10^e) the result is known
// without converting: infinity, or a value that rounds to zero.
constexpr long long largestExponent = 310;
constexpr long long smallestExponent = -330;

constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIgnoredInside(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isSkippedBefore(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int digitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

[[noreturn]] void overflow() { throw DoorError{errors::overflow}; }

// value x 2^shift for a value of 0 or at least 1: each step multiplies by a power of two,
// which is exact until the product overflows to infinity.
double timesPowerOfTwo(double value, int shift) {
    for (; shift >= 64; shift -= 64) value *= 18446744073709551616.0;  // 2^64
    return value * static_cast<double>(std::uint64_t{1} << shift);
}

// A whole number in base 16 or 8 from the digits starting at `pos`, which
// is left after the last digit read (also when the value overflows).
// The top 61 or more bits are kept exactly; lower bits only count as a
// nonzero "sticky" bit, which is enough for correct rounding to a double.
double wholeNumberInBase(std::string_view text, std::size_t& pos, int bitsPerDigit) {
    const int base = 1 << bitsPerDigit;
    std::uint64_t top = 0;
    long long droppedBits = 0;
    bool sticky = false;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos], base);
        if (digit < 0) break;
        if ((top >> (64 - bitsPerDigit)) == 0) {
            top = (top << bitsPerDigit) | static_cast<std::uint64_t>(digit);
        } else {
            droppedBits += bitsPerDigit;
            sticky = sticky || digit != 0;
        }
    }
    if (sticky) top |= 1;
    // `top` holds at least 61 bits whenever bits were dropped, so any shift
    // past 1100 overflows just the same.
    const int shift = static_cast<int>(droppedBits < 2000 ? droppedBits : 2000);
    const double value = timesPowerOfTwo(static_cast<double>(top), shift);
    if (value > 1.7976931348623157e308) overflow();  // past the largest finite double
    return value;
}

// A decimal number starting at `pos` (a sign, a digit or a point), which is
// left after the last character of the number (also when it overflows). One
// pass: the significant digits are collected into a clean text of bounded
// length and converted by strtod in the C locale (correctly rounded, like
// any conversion of the C library; the door links no maths library).
double decimalNumber(std::string_view text, std::size_t& pos) {
    const std::size_t size = text.size();
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }

    std::string digits;        // significant digits, leading zeros dropped
    bool sticky = false;       // a nonzero digit beyond keptDigits
    long long exponent = 0;    // value = 0.digits x 10^exponent
    bool afterPoint = false;
    for (; pos < size; ++pos) {
        const char c = text[pos];
        if (isIgnoredInside(c)) continue;
        if (c == '.') {
            if (afterPoint) break;
            afterPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        if (digits.empty() && c == '0') {
            if (afterPoint) --exponent;
            continue;
        }
        if (digits.size() < keptDigits) digits.push_back(c);
        else sticky = sticky || c != '0';
        if (!afterPoint) ++exponent;
    }

    // An exponent counts only when at least one digit follows the letter
    // and its sign; "5e" and "5e+" are 5.
    if (pos < size && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
        std::size_t p = pos + 1;
        while (p < size && isIgnoredInside(text[p])) ++p;
        bool exponentNegative = false;
        if (p < size && (text[p] == '+' || text[p] == '-')) {
            exponentNegative = text[p] == '-';
            ++p;
        }
        long long written = 0;
        bool exponentDigits = false;
        for (; p < size; ++p) {
            if (isIgnoredInside(text[p])) continue;
            if (!isDigit(text[p])) break;
            exponentDigits = true;
            // Capped well beyond any exponent that still yields a finite, nonzero double.
            if (written < 1'000'000'000'000LL) written = written * 10 + (text[p] - '0');
        }
        exponent += exponentNegative ? -written : written;
        if (exponentDigits) pos = p;
    }

    if (digits.empty()) return 0.0;
    if (exponent > largestExponent) overflow();
    if (exponent < smallestExponent) return 0.0;

    // Up to 15 digits and a power of ten up to 10^22 are exact in a double,
    // so one multiplication or division rounds correctly: what strtod gives,
    // for the numbers that drop files and configurations hold.
    const long long scale = exponent - static_cast<long long>(digits.size());
    if (!sticky && digits.size() <= 15 && scale >= -22 && scale <= 22) {
        std::uint64_t whole = 0;
        for (const char digit : digits) whole = whole * 10 + static_cast<std::uint64_t>(digit - '0');
        const double mantissa = static_cast<double>(whole);
        const double value = scale >= 0 ? mantissa * exactPowersOfTen[scale] : mantissa / exactPowersOfTen[-scale];
        return negative ? -value : value;
    }

    std::string clean = "0.";
    clean += digits;
    if (sticky) clean += '1';
    clean += 'e';
    clean += std::to_string(exponent);
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    errno = 0;
    const double value = ::strtod_l(clean.c_str(), nullptr, cLocale);
    if (errno == ERANGE) {
        if (exponent > 0) overflow();
        if (value == 0.0) return 0.0;  // rounds to zero
    }
    return negative ? -value : value;
}

// The number at the start of `text`; `pos` is left after what it takes.
double leadingNumber(std::string_view text, std::size_t& pos) {
    pos = 0;
    while (pos < text.size() && isSkippedBefore(text[pos])) ++pos;
    if (pos == text.size()) return 0.0;

    const char first = text[pos];
    if (first == '&') {
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (next == 'H' || next == 'h' || next == 'O' || next == 'o') {
            pos += 2;
            return wholeNumberInBase(text, pos, next == 'H' || next == 'h' ? 4 : 3);
        }
        if (isDigit(next)) return wholeNumberInBase(text, ++pos, 3);
        return 0.0;
    }
    if (first == '+' || first == '-' || first == '.' || isDigit(first)) return decimalNumber(text, pos);
    return 0.0;
}

bool onlyBlanksFrom(std::string_view text, std::size_t pos) {
    return text.find_first_not_of(" \t", pos) == std::string_view::npos;
}

}  // namespace

double numberFromText(std::string_view text) {
    std::size_t end = 0;
    return leadingNumber(text, end);
}

std::optional<double> numberFromWholeText(std::string_view text) {
    std::size_t end = 0;
    try {
        const double value = leadingNumber(text, end);
        if (!onlyBlanksFrom(text, end)) return std::nullopt;
        return value;
    } catch (const DoorError&) {
        // A value too large counts only for a text that is all number.
        if (!onlyBlanksFrom(text, end)) return std::nullopt;
        throw;
    }
}

namespace {

// `value` rounded to the nearest whole number, a tie going to the even one,
// when that lies within lowest..highest (both exact in a double).
double roundedWithin(double value, double lowest, double highest) {
    // Also rejects NaN, and keeps the arithmetic below exact.
    if (!(value > lowest - 1.0 && value < highest + 1.0)) overflow();
    double whole = roundedDown(value);
    const double fraction = value - whole;
    const bool odd = static_cast<long long>(whole) % 2 != 0;
    if (fraction > 0.5 || (fraction == 0.5 && odd)) whole += 1.0;
    if (whole < lowest || whole > highest) overflow();
    return whole;
}

}  // namespace

std::int16_t toInteger16(double value) {
    return static_cast<std::int16_t>(roundedWithin(value, -32768.0, 32767.0));
}

std::int32_t toInteger32(double value) {
    return static_cast<std::int32_t>(roundedWithin(value, -2147483648.0, 2147483647.0));
}

bool holdsNumberDigit(std::string_view text) {
    for (const char c : text)
        if (isDigit(c)) return true;
    const bool hexadecimal = text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h');
    if (!hexadecimal) return false;
    for (const char c : text.substr(2))
        if (digitValue(c, 16) >= 0) return true;
    return false;
}

}  // namespace tarquell
