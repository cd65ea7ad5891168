#pragma once
// Local time without the C library's time-zone code: a compiled zone file
// (TZif, RFC 8536, as /etc/localtime and /usr/share/zoneinfo hold them) or a
// POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"), read the way the C library
// reads TZ, and the offset from UTC that it gives for an instant.
//
// The door reads its zone once at start; glibc's reading costs seven system
// calls, a stdio buffer and some 150 KiB of its code mapped, for the one
// number a reading needs: the offset.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarquell {

// A POSIX TZ rule: standard time, and daylight saving time between two
// changes a year. Offsets are seconds east of UTC.
struct PosixZone {
    // When in a year a change falls: day `day` of a month's `week`th week
    // (5: the last), a Julian day 1..365 that skips 29 February, or a day
    // 0..365 that counts it; at `secondOfDay` local time (may be negative
    // or past 24 hours).
    struct Change {
        enum class Kind { monthWeekDay, julianSkippingLeapDay, dayOfYear } kind = Kind::monthWeekDay;
        int month = 0;
        int week = 0;
        int day = 0;
        long secondOfDay = 7200;
    };
    long standardOffset = 0;
    bool hasDaylightTime = false;
    long daylightOffset = 0;
    Change daylightStarts;
    Change daylightEnds;
};

// A zone file's contents. Before the first transition the first standard
// type applies; from the last one on, the file's own rule when it has one.
struct ZoneTable {
    struct Type {
        std::int32_t offset = 0;
        bool daylight = false;
    };
    struct LeapSecond {
        std::int64_t at = 0;
        std::int32_t correction = 0;  // seconds inserted so far
    };
    std::vector<std::int64_t> transitions;  // ascending
    std::vector<std::uint8_t> typeAfter;    // the type from each transition on
    std::vector<Type> types;                // never empty
    std::vector<LeapSecond> leapSeconds;
    std::optional<PosixZone> rule;
};

struct TimeZone {
    std::optional<ZoneTable> table;  // none: `rule` alone
    PosixZone rule;                  // UTC unless set
};

// Nothing for text that is no rule ("Europe/Berlin", "", "UTC").
std::optional<PosixZone> parsePosixZone(std::string_view text);
// Nothing for bytes that are no well-formed zone file.
std::optional<ZoneTable> parseZoneFile(std::string_view bytes);

// Local time at an instant, in whole seconds since the epoch as the local
// clock reads them (so that / 86400 is the local day number), and whether a
// leap second is being inserted (the clock then shows second 60).
struct LocalSeconds {
    std::int64_t seconds = 0;
    bool inLeapSecond = false;
};
// Nothing where the local time does not fit 64 bits.
std::optional<LocalSeconds> localSecondsAt(const TimeZone& zone, std::int64_t utcSeconds);

// The date of the proleptic Gregorian calendar that is `day` days after
// 1970-01-01 (before it, when negative).
struct CivilDate {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
};
CivilDate civilDateOfDay(std::int64_t day);
// The other way: days from 1970-01-01 to a date.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);

// The zone TZ names, as the C library takes it: unset, the file
// /etc/localtime; empty, UTC; else (without a leading ':') a zone file by
// its path, or its name under TZDIR (default /usr/share/zoneinfo), and
// failing that a POSIX rule; UTC when it is neither. `readFile` gives a
// file's bytes, or nothing when it cannot be read.
using ZoneFileReader = std::optional<std::string> (*)(const std::string& path);
TimeZone timeZoneNamed(const char* tz, const char* tzdir, ZoneFileReader readFile);

}  // namespace tarquell
