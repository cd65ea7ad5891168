// Any content fills the slots without error; slot 0 stays empty and no
// slot holds more than the content.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/door_error.hpp"
#include "src/startup/drop_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto slots = tarquell::parseDropFile({reinterpret_cast<const char*>(data), size});
        std::size_t total = 0;
        for (const std::string& slot : slots) total += slot.size();
        if (!slots[0].empty() || total > size) std::abort();
    } catch (const tarquell::DoorError&) {
        std::abort();  // reading a drop file's content never fails
    }
    return 0;
}
