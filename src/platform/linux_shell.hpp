#pragma once
// The sysop's command interpreter, run with the terminal handed over.

#include "src/platform/console/console.hpp"
#include "src/platform/platform.hpp"

namespace tarquell {

class LinuxCommandShell : public CommandShell {
public:
    explicit LinuxCommandShell(Console& console) : console_(console) {}

    // Runs the program that COMSPEC names, else SHELL, else /bin/sh, directly
    // and without arguments (the value is a program, never a command line),
    // in its own process group in the terminal's foreground, and waits for
    // it; the door ignores Ctrl-C and Ctrl-\ meanwhile and then takes the
    // foreground and the terminal back. Its exit status does not matter; a
    // program that cannot be started is 53, a failed fork 7, and the
    // terminal is back either way.
    void run() override;

private:
    Console& console_;
};

}  // namespace tarquell
