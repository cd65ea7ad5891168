#pragma once
// The drop file: the DOOR.SYS layout (one value per line, its meaning fixed
// by the line number), or the DOOR32.SYS layout mapped onto those lines.

#include <array>
#include <string>
#include <string_view>

namespace tarquell {

// Slot n holds line n (1..80) exactly as read, without trimming. Slot 0 and
// the slots of lines the file lacks are empty; lines after the 80th are
// ignored. Never fails.
std::array<std::string, 81> parseDropFile(std::string_view content);

// True when the path's file name is DOOR32.SYS in any letter case.
bool namesDoor32File(std::string_view path);

// A DOOR32.SYS content as the DOOR.SYS lines the door reads:
//   1 the port: "COM0:" for comm type 0, "FD<n>:" for comm types 1 (serial)
//     and 2 (telnet) on handle n; empty (an unknown port) for any other
//     comm type or a handle that is not a decimal number;
//   2 the baud rate, 10 the real name, 15 the security level,
//   19 the minutes left, each without the blanks around it;
//   3 "8" (8 data bits, no parity: the file names none);
//   20 "GR" for emulation 1 or more, else "NG".
// Every other slot is empty (there is no birth date). Never fails.
std::array<std::string, 81> parseDoor32File(std::string_view content);

}  // namespace tarquell
