#include "src/common/number_from_text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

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

// A whole number in base 16 or 8 from the digits starting at `pos`.
// The top 61 or more bits are kept exactly; lower bits only count as a
// nonzero "sticky" bit, which is enough for correct rounding to a double.
double wholeNumberInBase(std::string_view text, std::size_t pos, int bitsPerDigit) {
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
    const double value = std::ldexp(static_cast<double>(top), shift);
    if (std::isinf(value)) overflow();
    return value;
}

// A decimal number starting at `pos` (a sign, a digit or a point). One pass:
// the significant digits are collected into a clean text of bounded length
// and converted by std::from_chars, which ignores the locale.
double decimalNumber(std::string_view text, std::size_t pos) {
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
        for (; p < size; ++p) {
            if (isIgnoredInside(text[p])) continue;
            if (!isDigit(text[p])) break;
            // Capped well beyond any exponent that still yields a finite, nonzero double.
            if (written < 1'000'000'000'000LL) written = written * 10 + (text[p] - '0');
        }
        exponent += exponentNegative ? -written : written;
    }

    if (digits.empty()) return 0.0;
    if (exponent > largestExponent) overflow();
    if (exponent < smallestExponent) return 0.0;

    std::string clean = "0.";
    clean += digits;
    if (sticky) clean += '1';
    clean += 'e';
    clean += std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (exponent > 0) overflow();
        return 0.0;  // rounds to zero
    }
    return negative ? -value : value;
}

}  // namespace

double numberFromText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isSkippedBefore(text[pos])) ++pos;
    if (pos == text.size()) return 0.0;

    const char first = text[pos];
    if (first == '&') {
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (next == 'H' || next == 'h') return wholeNumberInBase(text, pos + 2, 4);
        if (next == 'O' || next == 'o') return wholeNumberInBase(text, pos + 2, 3);
        if (isDigit(next)) return wholeNumberInBase(text, pos + 1, 3);
        return 0.0;
    }
    if (first == '+' || first == '-' || first == '.' || isDigit(first)) return decimalNumber(text, pos);
    return 0.0;
}

namespace {

// `value` rounded to the nearest whole number, a tie going to the even one,
// when that lies within lowest..highest (both exact in a double).
double roundedWithin(double value, double lowest, double highest) {
    // Also rejects NaN, and keeps the arithmetic below exact.
    if (!(value > lowest - 1.0 && value < highest + 1.0)) overflow();
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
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
