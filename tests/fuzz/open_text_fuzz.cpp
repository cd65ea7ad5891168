// Any text gives settings in range or error 5 or 64, with a detail.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/door_error.hpp"
#include "src/platform/caller_line/open_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarquell::OpenSettings s;
    try {
        s = tarquell::parseOpenText({reinterpret_cast<const char*>(data), size});
    } catch (const tarquell::DoorError& e) {
        if (e.code != tarquell::errors::illegalFunctionCall && e.code != tarquell::errors::badFileName) std::abort();
        if (e.file.empty()) std::abort();
        return 0;
    }
    if (s.port < 0 || (s.standardStreams && (s.port != 0 || s.descriptorNamed))) std::abort();
    if (!s.standardStreams && !s.descriptorNamed && s.port == 0) std::abort();
    if (s.dataBits < 5 || s.dataBits > 8 || s.stopBits < 1 || s.stopBits > 2) std::abort();
    if (std::string_view("NEOSM").find(s.parity) == std::string_view::npos) std::abort();
    // Any run of digits reads; the port that sets the speed checks its range.
    if (s.speed < 0 || s.speed > tarquell::largestSpeedValue) std::abort();
    return 0;
}
