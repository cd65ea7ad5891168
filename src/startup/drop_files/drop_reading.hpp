#pragma once
// What a drop file gives the door, whatever its format: the caller's record
// in the DOOR.SYS line slots that the rest of the door reads (1 port, 2 speed,
// 3 data bits, 10 name, 11 location, 12 phone, 14 password, 15 level,
// 16 times on, 17 last call, 19 minutes left, 20 GR or NG, 21 screen length,
// 28 uploads, 29 downloads, 32 birth date), the node and, for a format that
// gives an age instead of a birth date, that age.
//
// A value that a format does not carry stays an empty slot, so that the check
// that needs it refuses the caller: no level, no birth date.

#include <array>
#include <string>

namespace tarquell {

using DropLines = std::array<std::string, 81>;  // slot n = DOOR.SYS line n; slot 0 unused

namespace slot {
inline constexpr int port = 1;
inline constexpr int speed = 2;
inline constexpr int dataBits = 3;
inline constexpr int name = 10;
inline constexpr int location = 11;
inline constexpr int phone = 12;
inline constexpr int password = 14;
inline constexpr int level = 15;
inline constexpr int timesOn = 16;
inline constexpr int lastCall = 17;
inline constexpr int minutesLeft = 19;
inline constexpr int graphics = 20;
inline constexpr int screenLength = 21;
inline constexpr int uploads = 28;
inline constexpr int downloads = 29;
inline constexpr int birthDate = 32;
}  // namespace slot

struct DropReading {
    DropLines lines;
    int nodeNumber = 0;    // 0: the file names no node
    int ageInYears = -1;   // -1: the file gives no age (a birth date, or nothing)
    int portLine = 0;      // the text file's line that names the port; 0: a binary file
};

}  // namespace tarquell
