#pragma once
// Everything the door needs from the machine, as interfaces: the real Linux
// implementations for the executable, fakes for the tests.

#include "src/platform/clock.hpp"
#include "src/platform/console/console.hpp"
#include "src/platform/file_system.hpp"
#include "src/platform/serial_device.hpp"
#include "src/platform/waiter.hpp"

namespace tarquell {

class CommandShell {
public:
    virtual ~CommandShell() = default;
    // Runs the sysop's command interpreter interactively until it exits.
    virtual void run() = 0;
};

struct Platform {
    Console& console;
    Clock& clock;
    FileSystem& files;
    Waiter& waiter;
    SerialDevice& serial;
    PortIo& ports;
    CommandShell& shell;
};

}  // namespace tarquell
