#pragma once
// The door's one rule for reading a number from text, and for turning such a
// number into a 16-bit or a 32-bit integer.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarquell {

// The numeric value at the start of `text`, read like BASIC's VAL:
// - leading blanks, tabs and LF are skipped (CR is not);
// - "&H" + hex digits is base 16; "&O" + octal digits, or "&" + digit, is
//   base 8; no blanks inside; reading stops at the first non-digit;
// - otherwise an optional sign, digits with at most one decimal point and an
//   optional exponent (E or D, optional sign, digits); blanks, tabs, LF and
//   CR inside the number are ignored;
// - reading stops at the first character that cannot continue the number;
//   a text that does not begin with a number gives 0.
// Letters count without regard to case. A value too large for a double
// throws DoorError{overflow}. Linear in the length of the text.
double numberFromText(std::string_view text);

// The same rule for a text that must be a number and nothing else: its
// value when the number takes all of `text` but blanks and tabs around it,
// nullopt when anything is left over ("1O0", "10-20", "20a", "5e"). Throws
// DoorError{overflow} like numberFromText for a whole number too large.
std::optional<double> numberFromWholeText(std::string_view text);

// True when a digit stands in `text`: 0 to 9 anywhere, or a hexadecimal
// digit after a leading "&H". A text without one ("ten", "-", "N/A", "")
// holds no number, although numberFromText reads it as 0.
bool holdsNumberDigit(std::string_view text);

// `value` rounded to the nearest whole number, a tie going to the even one.
// Throws DoorError{overflow} outside -32768..32767 and for NaN.
std::int16_t toInteger16(double value);

// The same rounding into a 32-bit integer (security levels, which run to
// 65535 and beyond). Throws DoorError{overflow} outside -2147483648..2147483647
// and for NaN.
std::int32_t toInteger32(double value);

}  // namespace tarquell
