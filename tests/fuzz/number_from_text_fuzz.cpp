// Any text gives a finite number or the overflow error; the 16-bit
// conversion gives a value or the overflow error.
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
        tarquell::toInteger16(value);
    } catch (const tarquell::DoorError& e) {
        if (e.code != tarquell::errors::overflow) std::abort();
    }
    return 0;
}
