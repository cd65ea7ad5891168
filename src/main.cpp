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
#include "src/platform/caller_line/linux_line.hpp"
#include "src/platform/caller_line/linux_serial.hpp"
#include "src/platform/caller_line/linux_socket_line.hpp"
#include "src/platform/caller_line/tcp_connection.hpp"
#include "src/platform/linux_shell.hpp"
#include "src/platform/caller_line/inherited_descriptors.hpp"
#include "src/platform/linux_waiter.hpp"
#include "src/platform/shell_key.hpp"
#include "src/platform/signals.hpp"
#include "src/platform/standard_error_report.hpp"
#include "src/platform/console/terminal_console.hpp"
#include "src/platform/console/viewer_server.hpp"
#include "src/startup/start_door.hpp"
#include "src/startup/usage.hpp"
#include "src/startup/viewer_commands.hpp"
#include "src/supervision/node_summary.hpp"
#include "src/terminal/caller_charset.hpp"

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

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// --help and --version, which no BBS passes as a configuration path.
bool printedInformation(int argc, char** argv) {
    if (argc != 2) return false;
    const std::string_view argument = argv[1];
    std::string_view text;
    if (argument == "--help") text = tarquell::usageText();
    if (argument == "--version") text = tarquell::versionText();
    if (text.empty()) return false;
    writeAll(STDOUT_FILENO, text);
    return true;
}

// --connect [HOST:]PORT CONFIG-FILE: the address, in the form the sysop
// reads it, and the configuration. False, after the usage on standard
// error, for any other use of the option (LOCAL, an address that is not
// numeric, arguments missing or too many); a bad address is named first.
bool connectArguments(int argc, char** argv, std::string& address, std::string& configuration) {
    std::string problem;
    const std::optional<tarquell::TcpAddress> parsed =
        argc == 4 ? tarquell::parseTcpAddress(argv[2], &problem) : std::nullopt;
    configuration = argc == 4 ? argv[3] : "";
    if (!problem.empty()) {
        writeAll(STDERR_FILENO, "tarquell: --connect " + std::string(argv[2]) + ": " + problem + "\n");
        writeAll(STDERR_FILENO, tarquell::usageText());
        return false;
    }
    if (!parsed || configuration.empty() || tarquell::upperCase(configuration) == "LOCAL") {
        writeAll(STDERR_FILENO, "tarquell: --connect takes [HOST:]PORT and a configuration file, not LOCAL\n");
        writeAll(STDERR_FILENO, tarquell::usageText());
        return false;
    }
    address = parsed->text;
    return true;
}

bool setInEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Any other argument that begins with '-' is a slip at the command line
// (-h, --hlep), not a configuration path: no BBS passes one.
bool unknownOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') return true;
    return false;
}

// The door for one caller, or a viewer's command; the exit status. Every
// clean-up of the run (the terminals' modes, the console socket, the BBS's
// socket options) is done by the time it returns.
int runProcess(int argc, char** argv) {
    using namespace tarquell;
    if (printedInformation(argc, argv)) return 0;
    if (const auto status = runViewerCommand(argc, argv)) return *status;
    std::string connectAddress;
    std::string commandLine = commandLineOf(argc, argv);
    const bool connecting = argc >= 2 && std::string_view(argv[1]) == "--connect";
    if (connecting && !connectArguments(argc, argv, connectAddress, commandLine)) return 1;
    if (!connecting && unknownOption(argc, argv)) {
        writeAll(STDERR_FILENO, usageText());
        return 1;
    }
    // First: only what the BBS handed down may be the caller's connection.
    InheritedDescriptors inherited = InheritedDescriptors::atEntry();
    installSignalHandlers(false);  // the console watches its terminal's resizes, when it has one
    auto console = TerminalConsole::openForProcess();
    LinuxClock clock;
    LinuxFileSystem files;
    LinuxWaiter waiter(console->keyboardDescriptor());
    LinuxSerialLine serial(std::move(inherited));
    serial.standardInputMayBeTerminal = console->standardInputIsTerminal();
    bool streamsTaken = false;
    // What went wrong also goes to standard error, unless standard error is
    // the sysop's terminal (which shows it on the screen) or the caller's line.
    const int sysopTerminal = console->headless() ? -1 : console->keyboardDescriptor();
    const StandardErrorReport reports(STDERR_FILENO, [&] {
        std::vector<int> shownThere{serial.lineDescriptor(), sysopTerminal};
        if (streamsTaken) shownThere.insert(shownThere.end(), {STDIN_FILENO, STDOUT_FILENO});
        return shownThere;
    });
    std::string lastReport;  // why the door ended, for its viewers
    console->reportSink = [&](std::string_view line) {
        lastReport = line;
        reports.write(line);
    };
    console->noteSink = [&](std::string_view line) { reports.write(line); };
    serial.onStandardStreamsTaken = [&] {
        streamsTaken = true;
        console->detachTerminal();
        waiter.setKeyboardDescriptor(-1);
    };
    console->onTerminalLost = [&] { waiter.keyboardGone(); };
    const char* lingerText = std::getenv("TARQUELL_LINGER_MS");
    if (const auto linger = line::relayLingerSetting(lingerText)) {
        serial.relayLinger = *linger;
    } else {
        reports.write("TARQUELL_LINGER_MS=" + std::string(lingerText) + " ignored: not 0 to 5000 milliseconds");
    }
    const char* charsetText = std::getenv("TARQUELL_CHARSET");
    const std::optional<CharsetSetting> charset = charsetSettingOf(charsetText);
    if (!charset) reports.write("TARQUELL_CHARSET=" + std::string(charsetText) + " ignored: not cp437, utf8 or auto");
    const char* telnetText = std::getenv("TARQUELL_TELNET");
    const char* synchronetNode = std::getenv("SBBSNODE");
    if (const auto telnet = telnetSetting(telnetText, synchronetNode)) {
        serial.telnetOnSockets = *telnet;
    } else {
        serial.telnetOnSockets = *telnetSetting(nullptr, synchronetNode);
        reports.write("TARQUELL_TELNET=" + std::string(telnetText) + " ignored: not on or off");
    }
    waiter.onResize = [&] { console->terminalResized(); };
    waiter.addWatch({[&](std::vector<pollfd>& polled) { console->addOutputDescriptors(polled); },
                     [&](std::span<const pollfd> polled) {
                         console->outputReady(polled);
                         return false;  // output only: nothing for the door to look at
                     }});
    LinuxCommandShell shell(*console);
    DoorSession session(Platform{*console, clock, files, waiter, serial, serial, shell});
    session.charsetSetting = charset.value_or(CharsetSetting::cp437);
    session.shellKeyAllowed = shellKeyAllowed(console->keyboardDescriptor(), std::getenv("TARQUELL_SHELL_KEY"));
    session.connectAddress = connectAddress;
    session.synchronetNode = setInEnvironment("SBBSNODE") && setInEnvironment("SBBSNNUM");
    std::unique_ptr<ViewerServer> viewers;
    // The console socket opens at the first wait after the caller's line is
    // ready, when the first screen has gone out: no viewer has anything to
    // see before, and the caller's first screen does not wait for the socket.
    bool viewersWanted = false;
    session.onLineReady = [&] { viewersWanted = true; };
    const auto openViewers = [&] {
        std::string problem;
        if (const auto settings = ViewerServer::settingsForProcess(problem)) viewers = ViewerServer::open(*settings, problem);
        if (!viewers) {
            console->reportSink(std::string("no console socket for tarquell --attach: ") + problem);
            return;
        }
        if (!viewers->notice().empty()) reports.write(viewers->notice());
        viewers->describe = [&] { return nodeSummary(session, serial.lineKind()); };
        console->serveViewers(viewers.get());
    };
    waiter.addWatch({[&](std::vector<pollfd>& polled) {
                         if (std::exchange(viewersWanted, false)) openViewers();
                         if (viewers) viewers->addWaitDescriptors(polled);
                     },
                     [&](std::span<const pollfd> polled) { return viewers && viewers->waitDescriptorsReady(polled); }});
    waiter.addWakeUp([&] { return viewers ? viewers->wakeWithinMs() : -1; });
    const int status = runDoor(session, commandLine);
    if (viewers) {
        viewers->announceEnding(console->screen(), {status, endingText(session, lastReport)});
        console->serveViewers(nullptr);
        viewers.reset();
    }
    return status;
}

}  // namespace

// The C library's exit would only add its own work to the ending: freeing
// what the process gives back anyway and the loader's finalisers. A
// sanitizer build takes it, for the leak check that runs there.
int main(int argc, char** argv) {
    const int status = runProcess(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    return status;
#else
    _exit(status);
#endif
}
