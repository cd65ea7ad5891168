// Every text drop-file reader takes any content without failing: slot 0
// stays empty, the port is a COMn: name or none, the graphics GR or NG, and
// no slot holds more than the content gave it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/door_error.hpp"
#include "src/startup/drop_files/drop_formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarquell;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    using Reader = DropReading (*)(std::string_view);
    const Reader readers[] = {readDorinfoDef, readChainTxt,   readCallinfoBbs,
                              readSfdoorsDat, readTribbsSys, readDoorfileSr};
    for (const Reader read : readers) {
        try {
            const DropReading reading = read(content);
            const DropLines& slots = reading.lines;
            if (!slots[0].empty() || reading.nodeNumber < 0 || reading.ageInYears < -1) std::abort();
            if (slots[20] != "GR" && slots[20] != "NG") std::abort();
            const std::string& port = slots[1];
            if (!port.empty() && (port.rfind("COM", 0) != 0 || port.back() != ':')) std::abort();
            for (const std::string& slot : slots)
                if (slot.size() > size + 12) std::abort();
        } catch (const DoorError&) {
            std::abort();  // a text file never fails to read
        }
    }
    return 0;
}
