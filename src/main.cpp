// tarquell: the door's executable. Builds the Linux platform, runs the door
// for one caller and returns its exit status to the BBS.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/door_session.hpp"
#include "src/platform/linux_clock.hpp"
#include "src/platform/linux_file_system.hpp"
#include "src/platform/caller_line/linux_serial.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    using namespace tarquell;
    if (printedInformation(argc, argv)) return 0;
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
    return runDoor(session, commandLineOf(argc, argv));
}
