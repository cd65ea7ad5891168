// tarquell: the door's executable. Builds the Linux platform, runs the door
// for one caller and returns its exit status to the BBS.

#include <string>

#include "src/door_session.hpp"
#include "src/platform/linux_clock.hpp"
#include "src/platform/linux_file_system.hpp"
#include "src/platform/linux_serial.hpp"
#include "src/platform/linux_shell.hpp"
#include "src/platform/linux_waiter.hpp"
#include "src/platform/signals.hpp"
#include "src/platform/terminal_console.hpp"
#include "src/startup/start_door.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    using namespace tarquell;
    installSignalHandlers();
    auto console = TerminalConsole::openForProcess();
    LinuxClock clock;
    LinuxFileSystem files;
    LinuxWaiter waiter(console->keyboardDescriptor());
    LinuxSerialLine serial;
    serial.onStandardStreamsTaken = [&] {
        console->detachTerminal();
        waiter.setKeyboardDescriptor(-1);
    };
    console->onTerminalLost = [&] { waiter.keyboardGone(); };
    waiter.onResize = [&] { console->terminalResized(); };
    LinuxCommandShell shell(*console);
    DoorSession session(Platform{*console, clock, files, waiter, serial, serial, shell});
    return runDoor(session, commandLineOf(argc, argv));
}
