// Any content fills the slots without error, in either layout; slot 0 stays
// empty and no slot holds more than the content, except the port and
// graphics texts that a DOOR32.SYS maps to.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/door_error.hpp"
#include "src/startup/drop_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    try {
        const auto slots = tarquell::parseDropFile(content);
        std::size_t total = 0;
        for (const std::string& slot : slots) total += slot.size();
        if (!slots[0].empty() || total > size) std::abort();

        const auto mapped = tarquell::parseDoor32File(content);
        const std::string& port = mapped[1];
        if (!mapped[0].empty() || !mapped[32].empty()) std::abort();
        if (!port.empty() && port != "COM0:" && (port.rfind("FD", 0) != 0 || port.back() != ':')) std::abort();
        if (mapped[20] != "GR" && mapped[20] != "NG") std::abort();
    } catch (const tarquell::DoorError&) {
        std::abort();  // reading a drop file's content never fails
    }
    return 0;
}
