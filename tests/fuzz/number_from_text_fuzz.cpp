// Any text gives a finite number or the overflow error; the 16-bit and the
// 32-bit conversions round as the maths library's nearbyint does (ties to
// even) or give the overflow error exactly where that result does not fit;
// rounding down agrees with floor. A text read whole gives nothing or the
// same value (or the same error) as the rule reading its start.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "src/common/number_from_text.hpp"
#include "src/common/rounded_down.hpp"
#include "src/door_error.hpp"

namespace {

template <typename Convert>
void expectNearest(double value, double lowest, double highest, Convert convert) {
    const double nearest = std::nearbyint(value);
    const bool fits = nearest >= lowest && nearest <= highest;
    try {
        const double converted = convert(value);
        if (!fits || converted != nearest) std::abort();
    } catch (const tarquell::DoorError& e) {
        if (fits || e.code != tarquell::errors::overflow) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double value = 0;
    try {
        value = tarquell::numberFromText(text);
    } catch (const tarquell::DoorError& e) {
        if (e.code != tarquell::errors::overflow) std::abort();
        try {
            if (tarquell::numberFromWholeText(text)) std::abort();
        } catch (const tarquell::DoorError& whole) {
            if (whole.code != tarquell::errors::overflow) std::abort();
        }
        return 0;
    }
    if (!std::isfinite(value)) std::abort();
    const std::optional<double> whole = tarquell::numberFromWholeText(text);
    if (whole && std::memcmp(&*whole, &value, sizeof value) != 0) std::abort();
    expectNearest(value, -2147483648.0, 2147483647.0, tarquell::toInteger32);
    expectNearest(value, -32768.0, 32767.0, tarquell::toInteger16);
    const double down = tarquell::roundedDown(value), floor = std::floor(value);
    if (std::memcmp(&down, &floor, sizeof down) != 0) std::abort();
    return 0;
}
