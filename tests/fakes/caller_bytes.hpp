#pragma once
// What a caller with graphics receives for a run of the access check.

#include <string>

namespace tarquell::testing {

std::string expectedOpeningBytes(const std::string& checkMessage);
std::string expectedPassBytes();
// The refusal after the check message, answered with `answer` and Enter.
std::string expectedRefusalBytes(const std::string& answer);

}  // namespace tarquell::testing
