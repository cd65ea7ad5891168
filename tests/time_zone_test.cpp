#include "src/platform/time_zone.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "src/platform/linux_clock.hpp"
#include "tests/fakes/scoped_time_zone.hpp"

namespace tarquell {
namespace {

constexpr const char* zoneFolder = "/usr/share/zoneinfo";

std::optional<std::string> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string shown(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string shown(const LocalTime& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return shown(fields);
}

// Instants from `firstYear` on to 2200, a little over 97 days apart (so that
// they fall on every hour and weekday in turn), and one second either side
// of each of the zone's transitions and leap seconds.
std::vector<std::int64_t> instantsToCompare(const TimeZone& zone, int firstYear) {
    std::vector<std::int64_t> instants;
    const std::int64_t from = (static_cast<std::int64_t>(firstYear) - 1970) * 31'556'952;
    for (std::int64_t t = from; t < 7'258'118'400; t += 97 * 86400 + 13'033) instants.push_back(t);
    if (zone.table) {
        for (const std::int64_t at : zone.table->transitions) {
            if (at < from) continue;
            for (const std::int64_t step : {-1, 0, 1}) instants.push_back(at + step);
        }
        for (const ZoneTable::LeapSecond& leap : zone.table->leapSeconds) {
            for (const std::int64_t step : {-1, 0, 1}) instants.push_back(leap.at + step);
        }
    }
    return instants;
}

// Compares the door's reading of TZ with the C library's at every instant;
// both read the same files of this machine.
void expectSameAsTheCLibrary(const char* tz, int firstYear = 1901) {
    const ScopedTimeZone scope(tz);
    const TimeZone zone = timeZoneNamed(tz, std::getenv("TZDIR"), fileBytes);
    int differences = 0;
    for (const std::int64_t utc : instantsToCompare(zone, firstYear)) {
        const std::time_t seconds = static_cast<std::time_t>(utc);
        std::tm expected{};
        ASSERT_NE(::localtime_r(&seconds, &expected), nullptr);
        std::optional<LocalTime> actual;
        ASSERT_NO_THROW(actual = localTimeIn(zone, timespec{seconds, 0})) << utc;
        if (shown(*actual) != shown(expected) && ++differences <= 3) {
            ADD_FAILURE() << "TZ=" << (tz ? tz : "(unset)") << " at " << utc << ": " << shown(*actual)
                          << ", the C library " << shown(expected);
        }
    }
}

bool zoneFileExists(const char* name) { return ::access((std::string(zoneFolder) + "/" + name).c_str(), R_OK) == 0; }

// Zone files of every kind: both hemispheres, offsets of half and quarter
// hours, daylight time of half an hour and of negative sign, rules whose
// changes fall past 24:00 or before 0:00, zones that dropped daylight time,
// a table with leap seconds.
TEST(TimeZone, ZoneFilesGiveTheCLibrarysLocalTime) {
    const char* zones[] = {
        "Etc/UTC",         "Europe/Berlin",     "Europe/London",        "Europe/Dublin",   "Europe/Moscow",
        "America/New_York", "America/St_Johns", "America/Sao_Paulo",    "America/Santiago", "America/Nuuk",
        "America/Havana",  "Asia/Kolkata",      "Asia/Kathmandu",       "Asia/Jerusalem",  "Asia/Tehran",
        "Australia/Sydney", "Australia/Lord_Howe", "Pacific/Auckland",   "Pacific/Chatham", "Pacific/Kiritimati",
        "Pacific/Apia",    "Africa/Casablanca", "Antarctica/Troll",     "Etc/GMT+5",       "right/Europe/Berlin",
    };
    for (const char* name : zones) {
        SCOPED_TRACE(name);
        if (!zoneFileExists(name)) continue;  // not every tzdata has every zone
        expectSameAsTheCLibrary(name);
    }
}

// POSIX rules, which the C library takes as they stand (before 1970 it sets
// their changes in 1970, so the comparison starts later).
TEST(TimeZone, RulesGiveTheCLibrarysLocalTime) {
    const char* rules[] = {
        "UTC0",
        "<+14>-14",
        "<-0330>3:30",
        "<+0545>-5:45",
        "EST5EDT,M3.2.0,M11.1.0",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
        "NZST-12NZDT,M9.5.0,M4.1.0/3",
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
        "IST-2IDT,M3.4.4/26,M10.5.0",
        "AAA3BBB,J60/2,J300/2",
        "XXX-3YYY-4:30,59/0,300/1:30:15",
        "<-03>3<-02>,J1/0,J365/25",
        "STD+2:15:30DST+1:05,M4.1.0/1:30,M10.5.0/1:30",
    };
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        ASSERT_TRUE(parsePosixZone(rule).has_value());
        expectSameAsTheCLibrary(rule, 1971);
    }
}

// Daylight time named without its changes: the United States' rule of
// today, at 2:00 local time, as POSIX leaves it to the system. (The C
// library takes the instants of a zone file's changes instead, and past
// them that file's own offsets: no model to follow.)
TEST(TimeZone, DaylightTimeWithoutChangesFollowsTheUnitedStatesRule) {
    const TimeZone zone{std::nullopt, *parsePosixZone("CET-1CEST")};
    const struct {
        std::int64_t utc;
        long offset;
    } cases[] = {
        {1'425'776'399, 3600},  // 2015-03-08 00:59:59 UTC, 01:59:59 standard time
        {1'425'776'400, 7200},  // 02:00 standard time, the second Sunday of March
        {1'446'335'999, 7200},  // 2015-10-31 23:59:59 UTC, 01:59:59 daylight time
        {1'446'336'000, 3600},  // 02:00 daylight time, the first Sunday of November
    };
    for (const auto& c : cases) EXPECT_EQ(localSecondsAt(zone, c.utc)->seconds - c.utc, c.offset) << c.utc;
}

// How TZ names the zone: unset (/etc/localtime), empty (UTC), a leading
// colon, a path, a name under TZDIR, and names that are neither a file nor
// a rule (UTC).
TEST(TimeZone, TakesTheZoneThatTzNamesAsTheCLibraryDoes) {
    const char* values[] = {nullptr, "", ":", ":Asia/Kolkata", "Asia/Kolkata", "/usr/share/zoneinfo/Europe/Dublin",
                            "Nowhere/Zone", "EST5EDT", "garbage", "/nonexistent/Zone"};
    for (const char* value : values) {
        SCOPED_TRACE(value ? value : "(unset)");
        expectSameAsTheCLibrary(value, 1971);
    }
    if (!zoneFileExists("Asia/Kathmandu")) return;
    // TZDIR: a folder of the sysop's own, here holding one zone under another name.
    char folder[] = "/tmp/tarquell-tzdir-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/Home";
    std::ofstream(copy, std::ios::binary) << *fileBytes(std::string(zoneFolder) + "/Asia/Kathmandu");
    ::setenv("TZDIR", folder, 1);
    expectSameAsTheCLibrary("Home");
    const TimeZone zone = timeZoneNamed("Home", folder, fileBytes);
    EXPECT_EQ(localSecondsAt(zone, 1'700'000'000)->seconds, 1'700'000'000 + 5 * 3600 + 45 * 60);
    ::unsetenv("TZDIR");
    ::unlink(copy.c_str());
    ::rmdir(folder);
}

// A file that is no zone file, or one cut short or corrupted anywhere, is
// refused (and the name is then read as a rule, or is UTC); never read past.
TEST(TimeZone, RefusesDamagedZoneFiles) {
    const std::optional<std::string> berlin = fileBytes(std::string(zoneFolder) + "/Europe/Berlin");
    if (!berlin) GTEST_SKIP() << "no Europe/Berlin zone file";
    ASSERT_TRUE(parseZoneFile(*berlin).has_value());
    const std::size_t footer = berlin->rfind('\n', berlin->size() - 2);
    for (std::size_t length = 0; length < footer; ++length) {
        EXPECT_FALSE(parseZoneFile(berlin->substr(0, length)).has_value()) << length << " bytes";
    }
    const auto withByte = [&](std::size_t at, char value) {
        std::string bytes = *berlin;
        bytes[at] = value;
        return bytes;
    };
    EXPECT_FALSE(parseZoneFile(withByte(0, 'X')).has_value());  // no magic
    // The second header's counts: each made huge, then the type count zero.
    const std::size_t second = berlin->find("TZif", 4);
    ASSERT_NE(second, std::string::npos);
    for (std::size_t count = 0; count < 6; ++count) {
        EXPECT_FALSE(parseZoneFile(withByte(second + 20 + count * 4, '\x7f')).has_value()) << "count " << count;
    }
    std::string noTypes = *berlin;
    noTypes.replace(second + 36, 4, std::string(4, '\0'));
    EXPECT_FALSE(parseZoneFile(noTypes).has_value());
    // A type index past the types, and transitions out of order.
    const std::size_t data = second + 44;
    const std::size_t transitions = static_cast<unsigned char>((*berlin)[second + 35]);  // fewer than 256 here
    EXPECT_FALSE(parseZoneFile(withByte(data + transitions * 8, '\x7f')).has_value());
    EXPECT_FALSE(parseZoneFile(withByte(data + 8, '\x7f')).has_value());

    const TimeZone fallen = timeZoneNamed("/dev/null", nullptr, fileBytes);
    EXPECT_FALSE(fallen.table.has_value());
    EXPECT_EQ(localSecondsAt(fallen, 1'700'000'000)->seconds, 1'700'000'000);
}

TEST(TimeZone, RefusesTextThatIsNoRule) {
    const char* texts[] = {"", "UTC", "AB1", "<AB>1", "<ABC1", "EST", "EST+", "Europe/Berlin", ":UTC0", "5"};
    for (const char* text : texts) EXPECT_FALSE(parsePosixZone(text).has_value()) << text;
    // A daylight part that cannot be read leaves standard time alone.
    for (const char* text : {"EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0,M11.9.0", "EST5 EDT", "EST5EDT,Q1,Q2"}) {
        const std::optional<PosixZone> zone = parsePosixZone(text);
        ASSERT_TRUE(zone.has_value()) << text;
        EXPECT_EQ(zone->standardOffset, -5 * 3600) << text;
        EXPECT_FALSE(zone->hasDaylightTime) << text;
    }
}

// Past 2038 and near the ends of the 64-bit range: the dates stay right,
// and a local time that does not fit is said so, not wrapped.
TEST(TimeZone, ReadsEveryInstantOrSaysItDoesNotFit) {
    const TimeZone utc{};
    EXPECT_EQ(civilDateOfDay(localSecondsAt(utc, 2'190'542'400)->seconds / 86400).year, 2039);
    EXPECT_GT(civilDateOfDay(800'000'000'000).year, 2'147'483'647);  // for the clock to refuse
    const TimeZone east{std::nullopt, *parsePosixZone("<+14>-14")};
    EXPECT_FALSE(localSecondsAt(east, INT64_MAX - 3600).has_value());
    const TimeZone west{std::nullopt, *parsePosixZone("<-12>12")};
    EXPECT_FALSE(localSecondsAt(west, INT64_MIN + 3600).has_value());
    // A rule's changes far out, where no year fits: standard time, no overflow.
    const TimeZone changing{std::nullopt, *parsePosixZone("EST5EDT,M3.2.0,M11.1.0")};
    EXPECT_EQ(localSecondsAt(changing, INT64_MIN / 2)->seconds, INT64_MIN / 2 - 5 * 3600);
    EXPECT_EQ(localSecondsAt(changing, INT64_MAX / 2)->seconds, INT64_MAX / 2 - 5 * 3600);
    for (const std::int64_t day : {-719468L, -1L, 0L, 59L, 11016L, 47541L}) {
        const CivilDate date = civilDateOfDay(day);
        std::tm t{};
        const std::time_t seconds = static_cast<std::time_t>(day * 86400);
        ::gmtime_r(&seconds, &t);
        EXPECT_EQ(date.year, t.tm_year + 1900) << day;
        EXPECT_EQ(date.month, t.tm_mon + 1) << day;
        EXPECT_EQ(date.day, t.tm_mday) << day;
    }
}

}  // namespace
}  // namespace tarquell
