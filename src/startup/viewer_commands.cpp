#include "src/startup/viewer_commands.hpp"

#include <unistd.h>

#include <string>
#include <string_view>

#include "src/platform/console/attach_viewer.hpp"
#include "src/platform/console/node_list.hpp"

namespace tarquell {

namespace {

int usageError(const std::string& what) {
    const std::string line = "tarquell: " + what + " (tarquell --help)\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    return 1;
}

}  // namespace

std::optional<int> runViewerCommand(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view command = argv[1];
    if (command != "--list" && command != "--attach") return std::nullopt;
    std::string user;
    std::string target;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--user") {
            if (i + 1 >= argc) return usageError("--user needs a user name");
            user = argv[++i];
        } else if (command == "--attach" && target.empty() && !argument.starts_with("--")) {
            target = argument;
        } else {
            return usageError(std::string(command) + ": unexpected \"" + std::string(argument) + "\"");
        }
    }
    return command == "--list" ? listNodes(user) : attachToDoor(target, user);
}

}  // namespace tarquell
