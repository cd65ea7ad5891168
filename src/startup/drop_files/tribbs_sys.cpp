// TRIBBS.SYS: 1 user number, 2 name, 3 password, 4 level, 5 expert Y/N,
// 6 ANSI Y/N, 7 minutes left, 8 phone, 9 location, 10 birth date MM/DD/YY,
// 11 node, 12 COM port (0 local), 13 bps, 14 locked bps, 15-16 flags,
// 17-18 BBS and sysop name, 19 alias. IcyBoard writes 18 lines without the
// birth date, its node (from 0) on line 10; it is told by that number.

#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace drop_fields;

constexpr LineToSlot fixedLines[] = {
    {2, slot::name}, {3, slot::password}, {4, slot::level}, {7, slot::minutesLeft},
    {8, slot::phone}, {9, slot::location},
};

}  // namespace

DropReading readTribbsSys(std::string_view content) {
    const DropLines file = trimmedLines(content);
    long icyBoardNode = 0;
    const bool icyBoard = wholeNumber(file[10], icyBoardNode);
    const int shift = icyBoard ? 1 : 0;

    DropReading reading;
    DropLines& slots = reading.lines;
    copyLines(file, fixedLines, slots);
    const LineToSlot birthDate[] = {{10, slot::birthDate}};
    if (!icyBoard) copyLines(file, birthDate, slots);
    slots[slot::port] = portFromNumber(file[12 - shift]);
    reading.portLine = 12 - shift;
    slots[slot::speed] = speedDigits(file[13 - shift]);
    setDataBits(slots, false);
    slots[slot::graphics] = graphicsSlot(saysYes(file[6]));
    reading.nodeNumber = icyBoard ? nodeFrom(file[10]) + 1 : nodeFrom(file[11]);
    return reading;
}

}  // namespace tarquell
