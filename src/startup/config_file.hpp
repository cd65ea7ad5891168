#pragma once
// The door's configuration file:
//   1 BBS name, 2 sysop name, 3 not used, 4 drop-file path,
//   5 locked speed or "NO", 6 check selector (kept upper-cased);
// when line 6 contains "AGE", its last two characters give the minimum age
// and nothing more is read; otherwise every item after line 6 is an allowed
// security level.

#include <string_view>

#include "src/door_session.hpp"

namespace tarquell {

// Parses the file's content. Throws DoorError{inputPastEnd} for fewer than
// six lines, or in level mode when nothing follows line 6, and
// DoorError{overflow} for a level outside a 32-bit integer or a minimum age
// outside a 16-bit one.
DoorConfig parseConfigFile(std::string_view content);

}  // namespace tarquell
