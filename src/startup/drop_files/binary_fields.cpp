/*
 * Cuts text fields out of a binary record and returns them as trimmed copies.
 */
#include "src/startup/drop_files/binary_fields.hpp"

#include <algorithm>

#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell::binary_fields {

std::string paddedText(std::string_view data, std::size_t offset, std::size_t width) {
    std::string_view text = data.substr(offset, width);
    text = text.substr(0, text.find('\0'));
    return std::string(drop_fields::trimmed(text));
}

std::string pascalString(std::string_view data, std::size_t offset, std::size_t room) {
    // Without this cap, a length byte of 200 in a String[35] would pull in the fields behind it.
    const std::size_t length = std::min<std::size_t>(byteAt(data, offset), room);
    return std::string(drop_fields::trimmed(data.substr(offset + 1, length)));
}

}  // namespace tarquell::binary_fields
