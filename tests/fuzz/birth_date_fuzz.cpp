// Any line reads as a date of the calendar or as unreadable, without error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/check/birth_date.hpp"
#include "src/door_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto date = tarquell::readBirthDate({reinterpret_cast<const char*>(data), size}, 2026);
        if (date && (date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31)) std::abort();
    } catch (const tarquell::DoorError&) {
        std::abort();
    }
    return 0;
}
