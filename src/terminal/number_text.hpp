#pragma once
// A number as the door prints it: one leading blank for 0 or more, a minus
// sign in its place for a negative value, no trailing blank.

#include <string>

namespace tarquell {

inline std::string numberText(long value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace tarquell
