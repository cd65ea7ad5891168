#pragma once
// What `tarquell --help` and `tarquell --version` print.

#include <string_view>

namespace tarquell {

// The command line, the files, the environment and the exit statuses.
std::string_view usageText();
// "tarquell 2.0" and a line end.
std::string_view versionText();

}  // namespace tarquell
