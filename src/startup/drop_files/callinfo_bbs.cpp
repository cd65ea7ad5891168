// CALLINFO.BBS: 1 name, 2 speed code, 3 location, 4 level, 5 minutes left,
// 6 COLOR/MONO, 7 password, 8 user number, 9 time on, 10-11 times, 12
// conferences, 13-16 download counts, 17 phone, 18 last call
// "MM/DD/YY HH:MM", 19-21 mode, protocol, new-files date, 22 times on,
// 23 screen rows, 24-26 highest message, uploads, downloads, 27 data bits,
// 28 LOCAL/REMOTE, 29 COMn (WWIV: the bare number), 30 birth date, 31 bps,
// 32-34 connection, 35 node, 36 door. IcyBoard's file lacks lines 11, 18,
// 21 and 34 (their date format does not write), so from line 11 on every line
// sits up to four higher; it is told by LOCAL/REMOTE on line 25.

#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace drop_fields;

struct CallinfoLayout {
    int phone, lastCall, timesOn, screenRows, uploads, downloads, dataBits, localOrRemote, port, birthDate, speed,
        node;
};

constexpr CallinfoLayout standardLayout = {17, 18, 22, 23, 25, 26, 27, 28, 29, 30, 31, 35};
// Line 0 is always empty: IcyBoard writes no last call.
constexpr CallinfoLayout icyBoardLayout = {16, 0, 19, 20, 22, 23, 24, 25, 26, 27, 28, 31};

constexpr LineToSlot fixedLines[] = {
    {3, slot::location}, {4, slot::level}, {5, slot::minutesLeft}, {7, slot::password},
};

bool namesLocalOrRemote(const std::string& line) { return line == "LOCAL" || line == "REMOTE"; }

}  // namespace

DropReading readCallinfoBbs(std::string_view content) {
    const DropLines file = trimmedLines(content);
    const bool icyBoard = !namesLocalOrRemote(file[standardLayout.localOrRemote]) &&
                          namesLocalOrRemote(file[icyBoardLayout.localOrRemote]);
    const CallinfoLayout& layout = icyBoard ? icyBoardLayout : standardLayout;

    DropReading reading;
    DropLines& slots = reading.lines;
    copyLines(file, fixedLines, slots);
    const LineToSlot movingLines[] = {
        {layout.phone, slot::phone},     {layout.lastCall, slot::lastCall}, {layout.timesOn, slot::timesOn},
        {layout.screenRows, slot::screenLength}, {layout.uploads, slot::uploads}, {layout.downloads, slot::downloads},
        {layout.birthDate, slot::birthDate},
    };
    copyLines(file, movingLines, slots);
    slots[slot::name] = file[1];
    const bool local = file[layout.localOrRemote] == "LOCAL";
    slots[slot::port] = local ? "COM0:" : portFromNumber(file[layout.port]);
    reading.portLine = local ? layout.localOrRemote : layout.port;
    slots[slot::speed] = speedDigits(file[layout.speed]);
    setDataBits(slots, file[layout.dataBits].substr(0, 1) == "7");
    slots[slot::graphics] = graphicsSlot(file[6] == "COLOR");
    reading.nodeNumber = nodeFrom(file[layout.node]);
    return reading;
}

}  // namespace tarquell
