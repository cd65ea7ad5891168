#pragma once
// Pieces that the drop-file readers share: the lines of a text file, and the
// forms in which the formats write a port, a speed, a time, a name or a flag,
// each turned into the form the door's DOOR.SYS slots hold.

#include <span>
#include <string>
#include <string_view>

#include "src/startup/drop_files/drop_reading.hpp"

namespace tarquell::drop_fields {

// Lines 1..80 of a text file, each without the blanks and tabs around it;
// any line end (CR LF, LF, CR, none at the end) and mixed ones.
DropLines trimmedLines(std::string_view content);

std::string_view trimmed(std::string_view text);

// True when the text file has a line `line` (from 1), empty or not.
bool reachesLine(std::string_view content, int line);

// One line of the file taken into one slot as it stands.
struct LineToSlot {
    int line;
    int slot;
};
void copyLines(const DropLines& file, std::span<const LineToSlot> table, DropLines& slots);

// The port a format names as a number, "COMn" or "COMn:": "COMn:", where 0
// is a local session; "" (no port the door knows) for anything else.
std::string portFromNumber(std::string_view text);

// The digits a speed starts with ("38400 BAUD,N,8,1" is 38400); "0" when it
// starts with none ("Local", "KB").
std::string speedDigits(std::string_view text);

// A whole number of minutes from a count of seconds ("3600.00", "2259.58"),
// rounded down; "" when the text holds no number; the text itself when it
// is too large for a number.
std::string minutesFromSeconds(std::string_view seconds);

// A minutes field that some writers fill with seconds: above 1440 (a day) it
// is taken as seconds and converted, rounded down.
std::string minutesOrSeconds(long value);

// First and last name joined by one blank; the first alone where the last is empty.
std::string joinedName(std::string_view first, std::string_view last);

// Slot 3: "7" (even parity) or "8" (no parity).
void setDataBits(DropLines& slots, bool seven);

// "GR" for a caller with ANSI colour, "NG" otherwise.
std::string graphicsSlot(bool ansi);

// True for "Y", "YES", "T", "TRUE" in any letter case (IcyBoard's FALSE
// with an accented last letter is no yes).
bool saysYes(std::string_view text);

// The whole number that the text holds (an optional minus sign, then only
// digits); false when it holds anything else or is too long.
bool wholeNumber(std::string_view text, long& value);

// The node as a text gives it: its whole number, 0 when it holds none.
int nodeFrom(std::string_view text);

}  // namespace tarquell::drop_fields
