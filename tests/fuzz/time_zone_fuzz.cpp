// Zone files and TZ rules: any bytes are refused or read, never read past,
// and any instant's local time is computed or said not to fit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/platform/time_zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tarquell::TimeZone zone;
    if (auto table = tarquell::parseZoneFile(bytes)) {
        zone.table = std::move(table);
    } else if (auto rule = tarquell::parsePosixZone(bytes)) {
        zone.rule = *rule;
    }
    for (const std::int64_t instant : {INT64_MIN, std::int64_t{-1} << 40, std::int64_t{0}, std::int64_t{1'800'000'000},
                                       std::int64_t{1} << 40, INT64_MAX}) {
        if (const auto local = tarquell::localSecondsAt(zone, instant)) {
            (void)tarquell::civilDateOfDay(local->seconds / 86400);
        }
    }
    return 0;
}
