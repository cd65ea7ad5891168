// SFDOORS.DAT: 1 user number, 2 name, 3 password, 4 first name, 5 bps,
// 6 COM port (0 local), 7 minutes left, 8 the time, 9 BBS folder, 10 ANSI
// TRUE/FALSE, 11 level, 12-13 uploads and downloads, 14 minutes allowed,
// 15 logon time, 16-23 flags and areas, 24 node, 25-30 download limits and
// counts, 31 phone, 32 location. No birth date, no screen length.

#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace drop_fields;

constexpr LineToSlot copiedLines[] = {
    {2, slot::name},     {3, slot::password},  {7, slot::minutesLeft}, {11, slot::level},
    {12, slot::uploads}, {13, slot::downloads}, {31, slot::phone},      {32, slot::location},
};

}  // namespace

DropReading readSfdoorsDat(std::string_view content) {
    const DropLines file = trimmedLines(content);
    DropReading reading;
    DropLines& slots = reading.lines;
    copyLines(file, copiedLines, slots);
    slots[slot::port] = portFromNumber(file[6]);
    reading.portLine = 6;
    slots[slot::speed] = speedDigits(file[5]);
    setDataBits(slots, false);
    slots[slot::graphics] = graphicsSlot(saysYes(file[10]));
    reading.nodeNumber = nodeFrom(file[24]);
    return reading;
}

}  // namespace tarquell
