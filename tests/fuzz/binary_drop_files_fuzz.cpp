// The binary drop-file readers on any content: the content as it comes (a
// size of no layout is DoorError 64, nothing else), and cut or padded to
// each layout's size, also as the user file beside a PCBOARD.SYS, which must
// read without failing.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "src/door_error.hpp"
#include "src/startup/drop_files/drop_formats.hpp"

namespace {

using namespace tarquell;

void check(const DropReading& reading) {
    if (!reading.lines[0].empty() || reading.nodeNumber < 0) std::abort();
    if (reading.lines[20] != "GR" && reading.lines[20] != "NG") std::abort();
}

template <typename Read>
void readOrRefuseTheSize(Read read) {
    try {
        check(read());
    } catch (const DoorError& failure) {
        if (failure.code != errors::badFileName) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const DropReading dorinfo = readDorinfoDef(content);
    const std::optional<std::string> beside(content);
    readOrRefuseTheSize([&] { return readPcboardSys(content, beside, beside); });
    readOrRefuseTheSize([&] { return readExitinfoBbs(content, dorinfo); });
    try {
        for (const std::size_t layoutSize : {144u, 148u, 151u}) {
            std::string sized = content;
            sized.resize(layoutSize, ' ');
            check(readPcboardSys(sized, beside, beside));
        }
        for (const std::size_t layoutSize : {476u, 903u, 1493u, 2267u, 2363u}) {
            std::string sized = content;
            sized.resize(layoutSize, '\0');
            check(readExitinfoBbs(sized, dorinfo));
        }
    } catch (const DoorError&) {
        std::abort();  // a file of a layout's size always reads
    }
    return 0;
}
