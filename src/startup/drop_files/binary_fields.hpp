#pragma once
// Fields of the binary drop files, read by offset from the whole content:
// little-endian integers, fixed-width texts padded with blanks or NULs, and
// Pascal strings (a length byte, then room for n characters). The caller has
// checked that the content holds the field.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarquell::binary_fields {

inline std::uint8_t byteAt(std::string_view data, std::size_t offset) {
    return static_cast<std::uint8_t>(data[offset]);
}

inline std::uint16_t word16(std::string_view data, std::size_t offset) {
    return static_cast<std::uint16_t>(byteAt(data, offset) | byteAt(data, offset + 1) << 8);
}

inline std::int16_t signed16(std::string_view data, std::size_t offset) {
    return static_cast<std::int16_t>(word16(data, offset));
}

inline std::uint32_t word32(std::string_view data, std::size_t offset) {
    return static_cast<std::uint32_t>(word16(data, offset)) | static_cast<std::uint32_t>(word16(data, offset + 2)) << 16;
}

// A text of `width` bytes up to its first NUL, without the blanks around it.
std::string paddedText(std::string_view data, std::size_t offset, std::size_t width);

// A Pascal String[`room`]: the length byte at `offset` (held to `room`),
// then the characters; without the blanks around it.
std::string pascalString(std::string_view data, std::size_t offset, std::size_t room);

}  // namespace tarquell::binary_fields
