#pragma once
// Decodes the bytes a terminal sends for key presses into PC key events.
//
// Ordinary bytes are single keys, and so is a UTF-8 character: the code page
// 437 byte of its glyph (none where the code page lacks it). Escape
// sequences (function keys, cursor keys, the keypad in application mode,
// Alt + key) become the events a PC keyboard gives for the same keys. No
// I/O: the caller collects the bytes.

#include <string>
#include <vector>

#include "src/platform/console/console.hpp"

namespace tarquell {

// Takes the complete keys from the front of `pending` and returns them in
// order. An escape sequence cut off at the end of `pending` stays there for
// the next call while `moreMayFollow`; otherwise a lone ESC is the Esc key
// and a cut-off sequence is read as Esc followed by its other bytes as keys.
// Sequences that name no known key are dropped.
std::vector<KeyEvent> decodeKeys(std::string& pending, bool moreMayFollow);

}  // namespace tarquell
