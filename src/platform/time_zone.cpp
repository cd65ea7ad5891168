/*
 * Turns a TZ setting into a zone, and an instant into that zone's local seconds. timeZoneNamed
 * picks a path, has the caller's reader fetch the bytes and gives them to parseZoneFile; when that
 * yields nothing, the name itself goes to parsePosixZone. localSecondsAt then takes the offset
 * from the file's transitions or, past them or without a table, from a yearly rule worked out with
 * the calendar functions. The parsers check counts, indexes and ranges up front, and the lookups
 * rely on that without checking again. Nothing is kept between calls.
 */
#include "src/platform/time_zone.hpp"

#include <algorithm>
#include <limits>

namespace tarquell {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text of a rule, read from the front.
struct RuleText {
    std::string_view rest;

    // An exhausted text reads as NUL, which is no digit, letter or sign, so the parsers stop there
    // without an end test of their own.
    char peek() const { return rest.empty() ? '\0' : rest.front(); }
    bool atEnd() const { return rest.empty(); }
    void skip(std::size_t n = 1) { rest.remove_prefix(std::min(n, rest.size())); }
    bool take(char c) {
        if (peek() != c) return false;
        skip();
        return true;
    }
    // A run of digits, held at a bound far past any field's range.
    std::optional<long> number() {
        if (!isDigit(peek())) return std::nullopt;
        long value = 0;
        while (isDigit(peek())) {
            // Held at 1,000,000, the value reaches at most 10,000,009 in the next round, which
            // fits even a 32-bit long, however many digits follow.
            value = std::min(value * 10 + (peek() - '0'), 1'000'000L);
            skip();
        }
        return value;
    }
};

// A zone's name: three letters or more, or <...> of letters, digits and signs.
bool skipZoneName(RuleText& text) {
    std::size_t letters = 0;
    while (letters < text.rest.size() && isLetter(text.rest[letters])) ++letters;
    // A shorter run of letters consumes nothing, so the text still stands at its first character
    // when '<' is tried.
    if (letters >= 3) {
        text.skip(letters);
        return true;
    }
    if (!text.take('<')) return false;
    std::size_t length = 0;
    while (length < text.rest.size()) {
        const char c = text.rest[length];
        if (!isLetter(c) && !isDigit(c) && c != '+' && c != '-') break;
        ++length;
    }
    text.skip(length);
    // On failure the text may be partly consumed; the callers then give up on it or go on without
    // it.
    return text.take('>') && length >= 3;
}

// hh[:mm[:ss]], each field held to its clock's range as the C library does.
std::optional<long> clockTime(RuleText& text, long hourBound) {
    const std::optional<long> hours = text.number();
    if (!hours) return std::nullopt;
    long minutes = 0;
    long seconds = 0;
    // A ':' is consumed only with a digit behind it, which also guarantees that number() below has
    // a value. A lone ':' stays in the text for the caller to judge.
    if (text.peek() == ':' && text.rest.size() > 1 && isDigit(text.rest[1])) {
        text.skip();
        minutes = *text.number();
        if (text.peek() == ':' && text.rest.size() > 1 && isDigit(text.rest[1])) {
            text.skip();
            seconds = *text.number();
        }
    }
    return std::min(*hours, hourBound) * 3600 + std::min(minutes, 59L) * 60 + std::min(seconds, 59L);
}

// A UTC offset as the rule writes it (positive west of Greenwich), as
// seconds east of UTC.
std::optional<long> offset(RuleText& text) {
    const char sign = text.peek();
    if (sign == '+' || sign == '-') text.skip();
    const std::optional<long> magnitude = clockTime(text, 24);
    if (!magnitude) return std::nullopt;
    // The sign turns round here: "CET-1" gives +3600 and "EST5" gives -18000. Nothing comes back
    // when no digits follow, which lets daylight time fall back to its default offset.
    return sign == '-' ? *magnitude : -*magnitude;
}

// ",start[/time]" or ",end[/time]"; with no text left, the default change.
std::optional<PosixZone::Change> change(RuleText& text, bool start) {
    using Kind = PosixZone::Change::Kind;
    // The comma may be absent, so an empty text gets through to the default change below.
    text.take(',');
    PosixZone::Change result;
    if (text.take('J')) {
        const std::optional<long> day = text.number();
        // J days count from 1 and plain days from 0, so J0 is refused while a plain 0 is 1
        // January.
        if (!day || *day < 1 || *day > 365) return std::nullopt;
        result.kind = Kind::julianSkippingLeapDay;
        result.day = static_cast<int>(*day);
    } else if (isDigit(text.peek())) {
        const long day = *text.number();
        if (day > 365) return std::nullopt;
        result.kind = Kind::dayOfYear;
        result.day = static_cast<int>(day);
    } else if (text.take('M')) {
        const std::optional<long> month = text.number();
        if (!month || !text.take('.')) return std::nullopt;
        const std::optional<long> week = text.number();
        if (!week || !text.take('.')) return std::nullopt;
        const std::optional<long> day = text.number();
        // changeDay and daysInMonth index and loop with these values unchecked, so they must be in
        // range before they are stored.
        if (!day || *month < 1 || *month > 12 || *week < 1 || *week > 5 || *day > 6) return std::nullopt;
        result.month = static_cast<int>(*month);
        result.week = static_cast<int>(*week);
        result.day = static_cast<int>(*day);
    } else if (text.atEnd()) {
        // The United States' rule since 2007, as the C library takes it.
        result.month = start ? 3 : 11;
        // Second Sunday of March to first Sunday of November, at the default 02:00. A rule that
        // gives its start but ends there takes this November end too.
        result.week = start ? 2 : 1;
        result.day = 0;
    } else {
        return std::nullopt;
    }
    // Stray text straight after the day, as in "M3.5.0x", refuses the change instead of being
    // passed over.
    if (!text.atEnd() && text.peek() != ',' && text.peek() != '/') return std::nullopt;
    if (text.take('/')) {
        const bool negative = text.take('-');
        const std::optional<long> time = clockTime(text, 167);
        if (!time) return std::nullopt;
        // The minus covers the whole time: "/-1:30" is -5400, half past ten in the evening of the
        // day before.
        result.secondOfDay = negative ? -*time : *time;
    }
    return result;
}

// Rounds down where C++ division rounds toward zero: second -1 belongs to day -1, not to day 0.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must be 1 to 12, as it indexes the table directly.
int daysInMonth(std::int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The day (since 1970-01-01) in `year` on which a change falls.
std::int64_t changeDay(const PosixZone::Change& change, std::int64_t year) {
    using Kind = PosixZone::Change::Kind;
    const std::int64_t newYear = daysFromCivil(year, 1, 1);
    switch (change.kind) {
    case Kind::julianSkippingLeapDay:
        // J60 is 1 March in every year: day 59 after New Year in a common year, and one more in a
        // leap year, where 29 February comes before it.
        return newYear + change.day - 1 + (change.day >= 60 && isLeapYear(year));
    case Kind::dayOfYear:
        return newYear + change.day;
    case Kind::monthWeekDay:
        break;
    }
    const std::int64_t first = daysFromCivil(year, change.month, 1);
    // Sunday is 0. The second % 7 brings the negative remainders of days before 1970 back into
    // 0..6.
    const int firstWeekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    int dayOfMonth = (change.day - firstWeekday + 7) % 7;
    // dayOfMonth counts from 0, and the length test makes week 5 mean the last one. M3.5.0 in
    // 2024: 1 March is a Friday (5), so the first Sunday is at 2, then 9, 16, 23 and 30, which is
    // 31 March.
    for (int week = 1; week < change.week && dayOfMonth + 7 < daysInMonth(year, change.month); ++week) dayOfMonth += 7;
    return first + dayOfMonth;
}

std::int64_t utcYearOf(std::int64_t utcSeconds) { return civilDateOfDay(floorDivide(utcSeconds, secondsPerDay)).year; }

// The offset the rule gives at an instant. Both changes are taken in the
// instant's UTC year; a southern zone's daylight time spans the new year.
long ruleOffsetAt(const PosixZone& rule, std::int64_t utcSeconds) {
    // Past some two billion years either way no year fits a clock's reading:
    // the changes are not worked out there.
    constexpr std::int64_t farthest = std::int64_t{1} << 56;
    if (!rule.hasDaylightTime || utcSeconds > farthest || utcSeconds < -farthest) return rule.standardOffset;
    const std::int64_t year = utcYearOf(utcSeconds);
    // The start is read on the standard clock and the end on the daylight clock, so each takes off
    // its own offset. For "CET-1CEST,M3.5.0,M10.5.0/3" both come to 01:00 UTC: 02:00 less one
    // hour, and 03:00 less two.
    const std::int64_t starts =
        changeDay(rule.daylightStarts, year) * secondsPerDay + rule.daylightStarts.secondOfDay - rule.standardOffset;
    const std::int64_t ends =
        changeDay(rule.daylightEnds, year) * secondsPerDay + rule.daylightEnds.secondOfDay - rule.daylightOffset;
    // The start instant counts as daylight time and the end instant does not. With the start later
    // in the year than the end, daylight time is what lies outside the span between them.
    const bool daylight =
        starts > ends ? (utcSeconds < ends || utcSeconds >= starts) : (utcSeconds >= starts && utcSeconds < ends);
    return daylight ? rule.daylightOffset : rule.standardOffset;
}

// Big-endian fields of a zone file, read with their bounds checked.
struct FileBytes {
    std::string_view bytes;
    std::size_t at = 0;

    // Holds only while `at` is not past the end, or the unsigned subtraction would wrap. The
    // readers keep to that by advancing over bytes that a has() has already covered.
    bool has(std::uint64_t n) const { return n <= bytes.size() - at; }
    // Does no bounds check itself: a has() covering the field must come first.
    std::uint64_t unsignedField(int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at++]);
        return value;
    }
    // Two's complement, sign-extended (C++20 defines both the conversion and the shift).
    std::int64_t signedField(int width) {
        const int unused = 64 - width * 8;
        // The field's top bit is moved to bit 63 and the arithmetic shift back copies it down: the
        // four bytes FF FF F1 F0 give -3600.
        return static_cast<std::int64_t>(unsignedField(width) << unused) >> unused;
    }
};

struct Counts {
    std::uint64_t utIndicators, standardIndicators, leapSeconds, transitions, types, designationBytes;

    // The size of the data block after a header. The counts are 32-bit fields and the factors at
    // most 12, so the sum cannot overflow 64 bits.
    std::uint64_t dataSize(int timeWidth) const {
        return transitions * (timeWidth + 1) + types * 6 + designationBytes + leapSeconds * (timeWidth + 4) +
               standardIndicators + utIndicators;
    }
};

std::optional<Counts> header(FileBytes& file) {
    if (!file.has(44) || file.bytes.substr(file.at, 4) != "TZif") return std::nullopt;
    // Past the magic, the version and the reserved bytes; the six counts of four bytes that follow
    // make up the 44 checked above.
    file.at += 20;
    Counts counts{};
    for (std::uint64_t* count : {&counts.utIndicators, &counts.standardIndicators, &counts.leapSeconds,
                                 &counts.transitions, &counts.types, &counts.designationBytes}) {
        *count = file.unsignedField(4);
    }
    // At least one type, since localSecondsAt falls back on the first; at most 256, since a
    // transition names its type in one byte.
    if (counts.types == 0 || counts.types > 256) return std::nullopt;
    return counts;
}

}  // namespace

// Counts years from March, so that the leap day comes last and month lengths follow one formula.
// 1970-01-01 is taken as month 10 of 1969: era 4, day 135080 of the era, and 4 * 146097 + 135080 -
// 719468 = 0.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilDateOfDay(std::int64_t day) {
    const std::int64_t shifted = day + 719468;  // days since 0000-03-01
    const std::int64_t era = floorDivide(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    // Takes out the leap days before dividing by 365. On an era's last day, 146096, it is 146096 -
    // 100 + 4 - 1 = 145999, so year 399; without the last term it would be 400, outside the era.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a March-based year, so they belong to the next civil one. The
    // month must be set before this.
    date.year = yearOfEra + era * 400 + (date.month <= 2);
    return date;
}

std::optional<PosixZone> parsePosixZone(std::string_view text) {
    RuleText rule{text};
    PosixZone zone;
    if (!skipZoneName(rule)) return std::nullopt;
    const char first = rule.peek();
    // The offset is required, which turns away "UTC" and "Europe/Berlin": after their letters
    // comes the end or a '/'.
    if (first != '+' && first != '-' && !isDigit(first)) return std::nullopt;
    const std::optional<long> standard = offset(rule);
    if (!standard) return std::nullopt;
    zone.standardOffset = *standard;
    if (rule.atEnd()) return zone;
    // A daylight part that cannot be read leaves standard time alone.
    RuleText daylight = rule;
    if (!skipZoneName(daylight)) return zone;
    // Without its own offset, daylight time is an hour ahead of standard time.
    zone.daylightOffset = offset(daylight).value_or(zone.standardOffset + 3600);
    // Both calls advance the same text, so the start must be read before the end.
    const std::optional<PosixZone::Change> starts = change(daylight, true);
    if (!starts) return zone;
    const std::optional<PosixZone::Change> ends = change(daylight, false);
    if (!ends) return zone;
    // Set only once both changes are read; until then ruleOffsetAt ignores the daylight offset
    // already stored.
    zone.hasDaylightTime = true;
    zone.daylightStarts = *starts;
    zone.daylightEnds = *ends;
    return zone;
}

std::optional<ZoneTable> parseZoneFile(std::string_view bytes) {
    FileBytes file{bytes};
    std::optional<Counts> counts = header(file);
    if (!counts) return std::nullopt;
    int timeWidth = 4;
    const char version = bytes[4];
    if (version >= '2') {
        // The second header and data, with 64-bit times, follow the first.
        if (!file.has(counts->dataSize(4))) return std::nullopt;
        file.at += counts->dataSize(4);
        counts = header(file);
        if (!counts) return std::nullopt;
        timeWidth = 8;
    }
    // This one check covers the field reads down to the rule, and it bounds the counts by the
    // bytes present before they are used to reserve memory.
    if (!file.has(counts->dataSize(timeWidth))) return std::nullopt;

    ZoneTable table;
    table.transitions.reserve(counts->transitions);
    for (std::uint64_t i = 0; i < counts->transitions; ++i) {
        const std::int64_t at = file.signedField(timeWidth);
        // The binary search in localSecondsAt needs ascending times. Equal ones pass.
        if (!table.transitions.empty() && at < table.transitions.back()) return std::nullopt;
        table.transitions.push_back(at);
    }
    table.typeAfter.reserve(counts->transitions);
    for (std::uint64_t i = 0; i < counts->transitions; ++i) {
        const auto type = static_cast<std::uint8_t>(file.unsignedField(1));
        // localSecondsAt indexes the types with this value unchecked.
        if (type >= counts->types) return std::nullopt;
        table.typeAfter.push_back(type);
    }
    for (std::uint64_t i = 0; i < counts->types; ++i) {
        ZoneTable::Type type;
        type.offset = static_cast<std::int32_t>(file.signedField(4));
        type.daylight = file.unsignedField(1) != 0;
        file.at += 1;  // the designation's index
        table.types.push_back(type);
    }
    file.at += counts->designationBytes;
    for (std::uint64_t i = 0; i < counts->leapSeconds; ++i) {
        ZoneTable::LeapSecond leap;
        leap.at = file.signedField(timeWidth);
        leap.correction = static_cast<std::int32_t>(file.signedField(4));
        table.leapSeconds.push_back(leap);
    }
    file.at += counts->standardIndicators + counts->utIndicators;

    // The rule for instants past the table: "\n" rule "\n".
    if (timeWidth == 8 && file.has(1) && bytes[file.at] == '\n') {
        const std::string_view rest = bytes.substr(file.at + 1);
        const std::size_t end = rest.find('\n');
        // An empty or unreadable rule does not refuse the file: the last transition's type then
        // goes on applying.
        if (end != std::string_view::npos && end > 0) table.rule = parsePosixZone(rest.substr(0, end));
    }
    return table;
}

std::optional<LocalSeconds> localSecondsAt(const TimeZone& zone, std::int64_t utcSeconds) {
    long offset = 0;
    LocalSeconds local;
    std::int64_t leapCorrection = 0;
    if (!zone.table) {
        offset = ruleOffsetAt(zone.rule, utcSeconds);
    } else {
        const ZoneTable& table = *zone.table;
        const auto& transitions = table.transitions;
        if (transitions.empty() || utcSeconds < transitions.front()) {
            // Before the table: its first standard type (the first type when all are daylight)
            const auto standard = std::find_if(table.types.begin(), table.types.end(),
                                               [](const ZoneTable::Type& type) { return !type.daylight; });
            offset = (standard != table.types.end() ? *standard : table.types.front()).offset;
        } else if (utcSeconds >= transitions.back() && table.rule) {
            offset = ruleOffsetAt(*table.rule, utcSeconds);
        } else {
            // The entry before the first later transition is the one in force: with transitions at
            // 100 and 200, instant 150 finds index 1 and uses 0. The first branch has taken the
            // instants before the table, so the index cannot fall below 0.
            const auto after = std::upper_bound(transitions.begin(), transitions.end(), utcSeconds);
            offset = table.types[table.typeAfter[static_cast<std::size_t>(after - transitions.begin()) - 1]].offset;
        }
        // The leap seconds inserted up to the instant; in one, the clock shows :60.
        const auto& leaps = table.leapSeconds;
        // From the latest back, as each correction is a running total and the first one reached is
        // the whole amount.
        for (std::size_t i = leaps.size(); i-- > 0;) {
            if (utcSeconds < leaps[i].at) continue;
            leapCorrection = leaps[i].correction;
            // Only a rising correction is an inserted second. Going from 26 to 27, the local count
            // repeats the value of the second before, and this flag tells the two apart.
            local.inLeapSecond = utcSeconds == leaps[i].at && leaps[i].correction > (i == 0 ? 0 : leaps[i - 1].correction);
            break;
        }
    }
    // The offset and the correction both fit 32 bits, so their difference is exact and only this
    // sum can leave the 64-bit range.
    if (__builtin_add_overflow(utcSeconds, static_cast<std::int64_t>(offset) - leapCorrection, &local.seconds)) {
        return std::nullopt;
    }
    return local;
}

TimeZone timeZoneNamed(const char* tz, const char* tzdir, ZoneFileReader readFile) {
    std::string_view name = tz == nullptr ? "" : tz;
    // Tested before the ':' is removed: an empty TZ is UTC, while ":" alone leaves an empty name
    // and so reads /etc/localtime.
    if (tz != nullptr && name.empty()) return {};
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    std::string path;
    if (name.empty()) {
        path = "/etc/localtime";
    } else if (name.front() == '/') {
        path = name;
    } else {
        path = (tzdir != nullptr && *tzdir != '\0') ? tzdir : "/usr/share/zoneinfo";
        path += '/';
        path += name;
    }
    if (const std::optional<std::string> bytes = readFile(path)) {
        // Bytes that are no zone file fall through to the rule, just as a failed read does.
        if (std::optional<ZoneTable> table = parseZoneFile(*bytes)) return {std::move(table), {}};
    }
    if (!name.empty()) {
        if (const std::optional<PosixZone> rule = parsePosixZone(name)) return {std::nullopt, *rule};
    }
    // A default TimeZone has no table and a rule of offset 0 without daylight time, which is UTC.
    return {};
}

}  // namespace tarquell
