#pragma once
// Code page 437, the PC's character set, as UTF-8 for a Linux terminal.

#include <cstdint>
#include <string_view>

namespace tarquell {

// The UTF-8 text of the glyph a PC screen shows for `byte`: one character
// each, the control range as its pictures (1 is a smiling face), 0 and 255
// as a blank.
std::string_view cp437ToUtf8(std::uint8_t byte);

}  // namespace tarquell
