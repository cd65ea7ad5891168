// Any content gives a configuration or one of the two reading errors, which
// always names what failed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/door_error.hpp"
#include "src/startup/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const tarquell::DoorConfig config = tarquell::parseConfigFile({reinterpret_cast<const char*>(data), size});
        if (config.bbsName.size() + config.checkSpec.size() > size) std::abort();
    } catch (const tarquell::DoorError& e) {
        if (e.code != tarquell::errors::inputPastEnd && e.code != tarquell::errors::overflow) std::abort();
        if (e.file.empty()) std::abort();
    }
    return 0;
}
