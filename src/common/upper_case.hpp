#pragma once
// Upper case as the door knows it: only the letters a to z change.

#include <string>
#include <string_view>

namespace tarquell {

inline std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

}  // namespace tarquell
