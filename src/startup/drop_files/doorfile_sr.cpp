// DOORFILE.SR: 1 name, 2 ANSI 1/0/-1, 3 IBM graphics 1/0/-1, 4 screen rows,
// 5 bps, 6 COM port (0 local), 7 minutes left (-1 unknown), 8 real name.
// IcyBoard inserts the location as line 4, told by line 4 not being a
// number. No level, no birth date.

#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

using namespace drop_fields;

DropReading readDoorfileSr(std::string_view content) {
    const DropLines file = trimmedLines(content);
    long rows = 0;
    const bool icyBoard = !wholeNumber(file[4], rows);
    const int shift = icyBoard ? 1 : 0;

    DropReading reading;
    DropLines& slots = reading.lines;
    slots[slot::name] = file[1];
    if (icyBoard) slots[slot::location] = file[4];
    slots[slot::screenLength] = file[4 + shift];
    slots[slot::speed] = speedDigits(file[5 + shift]);
    slots[slot::port] = portFromNumber(file[6 + shift]);
    reading.portLine = 6 + shift;
    slots[slot::minutesLeft] = file[7 + shift];
    setDataBits(slots, false);
    slots[slot::graphics] = graphicsSlot(file[2] == "1");
    return reading;
}

}  // namespace tarquell
