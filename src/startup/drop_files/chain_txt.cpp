// CHAIN.TXT in WWIV's layout: 1 user number, 2 alias, 3 real name, 4 call
// sign, 5 age in years, 6 sex (a letter), 7 gold, 8 last call, 9-10 screen
// columns and rows, 11 level, 12-13 co-sysop and sysop, 14 ANSI 1/0,
// 15 remote 1/0, 16 seconds left ("3600.00"), 17-19 folders and log,
// 20 bps, 21 COM port, 22-23 BBS and sysop, 24-25 logon time and seconds
// online, 26-29 upload K, uploads, download K, downloads, 30 "8N1"; IcyBoard
// adds 31 bps and 32 its node counted from 0.
//
// ViSiON/3 writes the minutes online on line 5, "NONE" on 4 and "NOLOG" on
// 19: its file gives no age.
//
// Maximus writes its own layout under the same name, told by a number on
// line 6: 1 user number, 2-3 first and last name ("NLN": none), 5 level,
// 6 minutes left, 7 ANSI 1/0, 8 node, 9 port (0 local; on Unix the socket's
// descriptor), 10 bps, 23 times on, 24 last call. It gives no age.

#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace drop_fields;

constexpr LineToSlot wwivLines[] = {
    {8, slot::lastCall}, {10, slot::screenLength}, {11, slot::level}, {27, slot::uploads}, {29, slot::downloads},
};

constexpr LineToSlot maximusLines[] = {
    {5, slot::level}, {6, slot::minutesLeft}, {23, slot::timesOn}, {24, slot::lastCall},
};

DropReading readMaximusLayout(const DropLines& file) {
    DropReading reading;
    DropLines& slots = reading.lines;
    copyLines(file, maximusLines, slots);
    slots[slot::port] = portFromNumber(file[9]);
    reading.portLine = 9;
    slots[slot::speed] = speedDigits(file[10]);
    setDataBits(slots, false);
    slots[slot::name] = joinedName(file[2], file[3] == "NLN" ? "" : file[3]);
    slots[slot::graphics] = graphicsSlot(file[7] == "1");
    reading.nodeNumber = nodeFrom(file[8]);
    return reading;
}

}  // namespace

DropReading readChainTxt(std::string_view content) {
    const DropLines file = trimmedLines(content);
    long minutes = 0;
    if (wholeNumber(file[6], minutes)) return readMaximusLayout(file);

    DropReading reading;
    DropLines& slots = reading.lines;
    copyLines(file, wwivLines, slots);
    slots[slot::port] = file[15] == "0" ? "COM0:" : portFromNumber(file[21]);
    reading.portLine = file[15] == "0" ? 15 : 21;
    slots[slot::speed] = speedDigits(file[20]);
    setDataBits(slots, file[30].substr(0, 1) == "7");
    slots[slot::name] = file[3].empty() ? file[2] : file[3];
    slots[slot::graphics] = graphicsSlot(file[14] == "1");
    slots[slot::minutesLeft] = minutesFromSeconds(file[16]);
    const bool minutesOnline = file[4] == "NONE" && file[19] == "NOLOG";
    long age = 0;
    if (!minutesOnline && wholeNumber(file[5], age) && age >= 0) reading.ageInYears = static_cast<int>(age);
    // Only IcyBoard ends at line 32, with its node counted from 0; WWIV's
    // line 32 is its network node, which is no node of the BBS.
    if (!file[32].empty() && file[33].empty()) reading.nodeNumber = nodeFrom(file[32]) + 1;
    return reading;
}

}  // namespace tarquell
