#pragma once
// The door's configuration file:
//   1 BBS name, 2 sysop name, 3 not used, 4 drop-file path,
//   5 locked speed or "NO", 6 check selector (kept upper-cased);
// when line 6 contains "AGE", its one run of digits is the minimum age and
// nothing more is read; otherwise every item after line 6 is an allowed
// security level, empty items (a blank line, a doubled or trailing comma)
// aside.

#include <string_view>

#include "src/door_session.hpp"

namespace tarquell {

// Parses the file's content. Every failure fails closed, with a detail that
// names the line: DoorError{inputPastEnd} for fewer than six lines, for an
// age line without exactly one run of 1 to 3 digits, for a level item in
// which no digit stands ("ten", "-"), and for a level list that holds no
// level; DoorError{overflow} for a level outside a 32-bit integer.
DoorConfig parseConfigFile(std::string_view content);

}  // namespace tarquell
