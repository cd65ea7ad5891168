#pragma once
// The drop file (DOOR.SYS layout): one value per line, its meaning fixed by
// the line number.

#include <array>
#include <string>
#include <string_view>

namespace tarquell {

// Slot n holds line n (1..80) exactly as read, without trimming. Slot 0 and
// the slots of lines the file lacks are empty; lines after the 80th are
// ignored.
std::array<std::string, 81> parseDropFile(std::string_view content);

}  // namespace tarquell
