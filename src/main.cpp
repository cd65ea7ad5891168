// tarquell: the door's executable. Builds the Linux platform, runs the door
// for one caller and returns its exit status to the BBS.

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/door_session.hpp"
#include "src/platform/linux_clock.hpp"
#include "src/platform/linux_file_system.hpp"
#include "src/common/upper_case.hpp"
#include "src/platform/caller_line/linux_serial.hpp"
#include "src/platform/caller_line/tcp_connection.hpp"
#include "src/platform/linux_shell.hpp"
#include "src/platform/caller_line/inherited_descriptors.hpp"
#include "src/platform/linux_waiter.hpp"
#include "src/platform/shell_key.hpp"
#include "src/platform/signals.hpp"
#include "src/platform/standard_error_report.hpp"
#include "src/platform/console/terminal_console.hpp"
#include "src/startup/start_door.hpp"
#include "src/startup/usage.hpp"

namespace {

// The command line as DOS handed it to a program: the arguments joined by blanks.
std::string commandLineOf(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

// --help and --version, which no BBS passes as a configuration path.
bool printedInformation(int argc, char** argv) {
    if (argc != 2) return false;
    const std::string_view argument = argv[1];
    std::string_view text;
    if (argument == "--help") text = tarquell::usageText();
    if (argument == "--version") text = tarquell::versionText();
    if (text.empty()) return false;
    while (!text.empty()) {
        const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// --connect [HOST:]PORT CONFIG-FILE: the address, in the form the sysop
// reads it, and the configuration. False, after the usage on standard
// error, for any other use of the option (LOCAL, an address that is not
// numeric, arguments missing or too many).
bool connectArguments(int argc, char** argv, std::string& address, std::string& configuration) {
    const std::optional<tarquell::TcpAddress> parsed = argc == 4 ? tarquell::parseTcpAddress(argv[2]) : std::nullopt;
    configuration = argc == 4 ? argv[3] : "";
    if (!parsed || configuration.empty() || tarquell::upperCase(configuration) == "LOCAL") {
        writeAll(STDERR_FILENO, "tarquell: --connect takes [HOST:]PORT and a configuration file, not LOCAL\n");
        writeAll(STDERR_FILENO, tarquell::usageText());
        return false;
    }
    address = parsed->text;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarquell;
    if (printedInformation(argc, argv)) return 0;
    std::string connectAddress;
    std::string commandLine = commandLineOf(argc, argv);
    if (argc >= 2 && std::string_view(argv[1]) == "--connect" &&
        !connectArguments(argc, argv, connectAddress, commandLine))
        return 1;
    // First: only what the BBS handed down may be the caller's connection.
    InheritedDescriptors inherited = InheritedDescriptors::atEntry();
    installSignalHandlers();
    auto console = TerminalConsole::openForProcess();
    LinuxClock clock;
    LinuxFileSystem files;
    LinuxWaiter waiter(console->keyboardDescriptor());
    LinuxSerialLine serial(std::move(inherited));
    bool streamsTaken = false;
    // Without a terminal for the sysop, what went wrong goes to standard
    // error, unless standard error is the caller's line itself.
    const StandardErrorReport reports(STDERR_FILENO, [&] {
        std::vector<int> callerLine{serial.lineDescriptor()};
        if (streamsTaken) callerLine.insert(callerLine.end(), {STDIN_FILENO, STDOUT_FILENO});
        return callerLine;
    });
    console->reportSink = [&](std::string_view line) {
        if (console->headless()) reports.write(line);
    };
    serial.onStandardStreamsTaken = [&] {
        streamsTaken = true;
        console->detachTerminal();
        waiter.setKeyboardDescriptor(-1);
    };
    console->onTerminalLost = [&] { waiter.keyboardGone(); };
    waiter.onResize = [&] { console->terminalResized(); };
    waiter.addWatch({[&](std::vector<pollfd>& polled) { console->addOutputDescriptors(polled); },
                     [&](std::span<const pollfd> polled) {
                         console->outputReady(polled);
                         return false;  // output only: nothing for the door to look at
                     }});
    LinuxCommandShell shell(*console);
    DoorSession session(Platform{*console, clock, files, waiter, serial, serial, shell});
    session.shellKeyAllowed = shellKeyAllowed(console->keyboardDescriptor(), std::getenv("TARQUELL_SHELL_KEY"));
    session.connectAddress = connectAddress;
    return runDoor(session, commandLine);
}
