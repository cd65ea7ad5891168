#pragma once
// A number as the door prints it: one leading blank for 0 or more, a minus
// sign in its place for a negative value, no trailing blank.

#include <string>

namespace tarquell {

inline std::string numberText(long value) {
    if (value < 0) return std::to_string(value);
    std::string text(1, ' ');
    text += std::to_string(value);
    return text;
}

}  // namespace tarquell
