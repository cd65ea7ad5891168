// Any text gives a finite number or the overflow error; the 16-bit and the
// 32-bit conversions give a value or the overflow error, and a value that
// fits 16 bits is the same in 32.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/door_error.hpp"
#include "src/common/number_from_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const double value = tarquell::numberFromText({reinterpret_cast<const char*>(data), size});
        if (!std::isfinite(value)) std::abort();
        const std::int32_t wide = tarquell::toInteger32(value);
        if (wide >= -32768 && wide <= 32767 && tarquell::toInteger16(value) != wide) std::abort();
    } catch (const tarquell::DoorError& e) {
        if (e.code != tarquell::errors::overflow) std::abort();
    }
    return 0;
}
