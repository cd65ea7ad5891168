/*
 * Cuts a text drop file into an array indexed by line number and rewrites single fields as slot
 * text. A format's reader calls trimmedLines first, then hands its entries to copyLines or to the
 * converters. No state is kept between calls. Unusable text mostly gives a default ("", "0" or
 * node 0) instead of an exception.
 */
#include "src/startup/drop_files/text_fields.hpp"

#include <cstddef>

#include "src/common/number_from_text.hpp"
#include "src/common/rounded_down.hpp"
#include "src/common/text_reader.hpp"
#include "src/common/upper_case.hpp"
#include "src/door_error.hpp"

namespace tarquell::drop_fields {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank text has to leave here: substr throws when its start is npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

DropLines trimmedLines(std::string_view content) {
    DropLines lines;
    TextReader reader(content);
    // Counting from 1 makes file[n] line n and leaves entry 0 unused. Lines past the array are
    // dropped; those a short file lacks stay empty.
    for (std::size_t n = 1; n < lines.size() && !reader.atEnd(); ++n) lines[n] = std::string(trimmed(reader.readLine()));
    return lines;
}

bool reachesLine(std::string_view content, int line) {
    TextReader reader(content);
    for (int n = 1; n < line && !reader.atEnd(); ++n) reader.readLine();
    return !reader.atEnd();
}

void copyLines(const DropLines& file, std::span<const LineToSlot> table, DropLines& slots) {
    // Neither index is checked, so a table's lines and slots must lie within DropLines.
    for (const LineToSlot& entry : table) slots[entry.slot] = file[entry.line];
}

bool wholeNumber(std::string_view text, long& value) {
    text = trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Nine digits at most, leading zeros included: 999999999 fits a 32-bit long, so the sum below
    // cannot overflow. On false, value keeps what the caller put there.
    if (text.empty() || text.size() > 9) return false;
    long number = 0;
    for (const char c : text) {
        if (!isDigit(c)) return false;
        number = number * 10 + (c - '0');
    }
    value = negative ? -number : number;
    return true;
}

std::string portFromNumber(std::string_view text) {
    text = trimmed(text);
    const std::string upper = upperCase(text);
    // A view into upper, which must stay a named variable. " com02: " becomes "COM02:", then "02",
    // and ends as "COM2:".
    std::string_view digits = upper;
    if (digits.substr(0, 3) == "COM") digits.remove_prefix(3);
    if (!digits.empty() && digits.back() == ':') digits.remove_suffix(1);
    long port = 0;
    if (digits.empty() || digits.front() == '-' || !wholeNumber(digits, port)) return {};
    return "COM" + std::to_string(port) + ":";
}

std::string speedDigits(std::string_view text) {
    text = trimmed(text);
    std::size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    return digits == 0 ? std::string("0") : std::string(text.substr(0, digits));
}

std::string minutesFromSeconds(std::string_view seconds) {
    seconds = trimmed(seconds);
    if (seconds.find_first_of("0123456789") == std::string_view::npos) return {};
    double value = 0;
    try {
        value = numberFromText(seconds);
    } catch (const DoorError&) {
        // Too large for any number: left as written, the time limit's own
        // reading raises the overflow, as it does for a DOOR.SYS.
        return std::string(seconds);
    }
    const double minutes = roundedDown(value / 60);
    constexpr double bound = 1e9;  // far beyond any call, and within a long long
    // The clamp comes before the cast because converting a double beyond long long's range is
    // undefined. "2259.58" gives 37.66 minutes, hence "37".
    return std::to_string(static_cast<long long>(minutes < -bound ? -bound : minutes > bound ? bound : minutes));
}

std::string minutesOrSeconds(long value) {
    constexpr long minutesInADay = 1440;
    // 1440 itself stays minutes, while 1441 becomes 24.
    if (value > minutesInADay) value /= 60;
    return std::to_string(value);
}

std::string joinedName(std::string_view first, std::string_view last) {
    first = trimmed(first);
    last = trimmed(last);
    if (last.empty()) return std::string(first);
    if (first.empty()) return std::string(last);
    return std::string(first) + ' ' + std::string(last);
}

// One character assigned, not a literal: g++ 12 reports a false overlap for that.
void setDataBits(DropLines& slots, bool seven) { slots[slot::dataBits].assign(1, seven ? '7' : '8'); }

std::string graphicsSlot(bool ansi) { return ansi ? "GR" : "NG"; }

bool saysYes(std::string_view text) {
    const std::string upper = upperCase(trimmed(text));
    return upper == "Y" || upper == "YES" || upper == "T" || upper == "TRUE";
}

int nodeFrom(std::string_view text) {
    long node = 0;
    // A written 0, a negative number and text without a number all give 0, so callers cannot tell
    // them apart.
    if (!wholeNumber(text, node) || node < 0) return 0;
    return static_cast<int>(node);
}

}  // namespace tarquell::drop_fields
