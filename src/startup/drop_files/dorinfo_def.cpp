// DORINFOn.DEF: 1 BBS name, 2-3 the sysop's first and last name, 4 COMn
// (COM0 local), 5 "<bps> BAUD,N,8,1", 6 network type, 7-8 the caller's
// first and last name, 9 location, 10 graphics (0 ASCII, 1 ANSI, 2 AVATAR,
// 3 AVATAR with ANSI, or Y/N), 11 level, 12 minutes left, 13 (not always
// there) the FOSSIL flag. IcyBoard writes an empty line 6 and "0" on 7, and
// the names twice, which moves every later line down by three.

#include <cstddef>
#include <vector>

#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace drop_fields;

struct DorinfoLayout {
    int firstName, lastName, location, graphics, level, minutesLeft;
};

constexpr DorinfoLayout standardLayout = {7, 8, 9, 10, 11, 12};
constexpr DorinfoLayout icyBoardLayout = {8, 9, 12, 13, 14, 15};

bool takesColours(std::string_view graphics) {
    if (graphics.empty()) return false;
    if (graphics.front() >= '1' && graphics.front() <= '9') return true;
    return saysYes(graphics);
}

// True when "<bps> BAUD,<parity>,<data bits>,<stop bits>" names 7 data bits
// (8 is the default where the line gives none).
bool sevenDataBits(std::string_view settings) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = settings.find(',', start);
        fields.push_back(trimmed(settings.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields.size() > 2 && fields[2] == "7";
}

}  // namespace

DropReading readDorinfoDef(std::string_view content) {
    const DropLines file = trimmedLines(content);
    const bool icyBoard = file[6].empty() && file[7] == "0";
    const DorinfoLayout& layout = icyBoard ? icyBoardLayout : standardLayout;
    DropReading reading;
    DropLines& slots = reading.lines;
    slots[slot::port] = portFromNumber(file[4]);
    reading.portLine = 4;
    slots[slot::speed] = speedDigits(file[5]);
    setDataBits(slots, sevenDataBits(file[5]));
    // ENiGMA writes the first word of the name twice.
    const std::string& first = file[layout.firstName];
    const std::string& last = file[layout.lastName];
    slots[slot::name] = joinedName(first, last == first ? "" : last);
    slots[slot::location] = file[layout.location];
    slots[slot::graphics] = graphicsSlot(takesColours(file[layout.graphics]));
    slots[slot::level] = file[layout.level];
    slots[slot::minutesLeft] = file[layout.minutesLeft];
    return reading;
}

}  // namespace tarquell
