#pragma once
// The caller's line on Linux: picks the kind of line that the open text
// names, and maps the UART's modem registers onto that line's states.
//
// Port n of "COMn:" is the device named by TARQUELL_COMn (any n), else for n
// 1 to 4 /dev/ttyS(n-1), else from 5 up the descriptor n that the door
// inherited. "FDn:" is always the inherited descriptor n. An inherited
// descriptor counts only when it was open at entry; it is marked
// close-on-exec, so that the sysop's shell does not inherit it. A socket
// becomes the socket line (linux_socket_line.hpp), with telnet or without
// as telnetOnSockets says, a terminal a serial line
// whose speed the BBS has set (linux_serial_port.hpp). "COM0:STDIO", and a
// line device that is the door's own terminal (the same device as standard
// input, found with TIOCGDEV also behind /dev/tty), put the caller on the
// standard input and output (linux_standard_streams.hpp).
//
// Open failures: DoorError 5 or 64 from the open text; 64 for a descriptor
// not open at entry; 68 when the path does not exist, cannot be opened or is
// not a terminal, or the descriptor is neither a terminal nor a socket; 70
// when access is denied; 57 for any other fault. The detail of each names
// the port and what it is ("COM2 is /dev/ttyS1", "COM5 is descriptor 5"),
// or the open text and its field.
//
// Closing the channel first lets the caller's line take its output (each
// line kind says how long it waits); it never drops DTR.
//
// Registers: an address whose offset from the UART base is 6 is the modem
// status register, 4 the modem control register; others read 0 and ignore
// writes. Before any open, reads give 0 and writes do nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/platform/caller_line/inherited_descriptors.hpp"
#include "src/platform/caller_line/linux_line.hpp"
#include "src/platform/serial_device.hpp"

namespace tarquell {

class LinuxSerialLine : public SerialDevice, public PortIo {
public:
    explicit LinuxSerialLine(InheritedDescriptors inherited = {}) : inherited_(std::move(inherited)) {}
    LinuxSerialLine(const LinuxSerialLine&) = delete;
    LinuxSerialLine& operator=(const LinuxSerialLine&) = delete;

    // Each open replaces the line that the registers refer to.
    std::unique_ptr<SerialChannel> open(const std::string& openText) override;
    std::uint8_t readPort(std::uint16_t address) override;
    void writePort(std::uint16_t address, std::uint8_t value) override;

    // The descriptor of the caller's line, -1 before the first open and
    // after the close.
    int lineDescriptor() const;
    // What the last open made the caller's line, for the node list:
    // "standard streams", "telnet socket", "plain socket (no telnet)",
    // "serial device PATH",
    // "pseudo-terminal PATH" or "TCP connection to ADDRESS"; "" before the
    // first open.
    const std::string& lineKind() const { return lineKind_; }

    // Called right before the standard streams become the caller's line, so
    // that the console stops using that terminal.
    std::function<void()> onStandardStreamsTaken;
    // How long the standard streams (or the door's own terminal) linger after
    // the last write before they close.
    std::chrono::milliseconds relayLinger = line::defaultRelayLinger;
    // Whether the door speaks telnet on a socket handed down (telnetSetting).
    bool telnetOnSockets = true;
    // False where standard input is known to be no terminal: then no line
    // is the door's own terminal, and the open does not ask standard input.
    bool standardInputMayBeTerminal = true;

private:
    std::shared_ptr<LinuxLine> openStandardStreams();

    InheritedDescriptors inherited_;
    std::string lineKind_;
    std::shared_ptr<LinuxLine> line_;  // shared with the channel; none before the first open
};

}  // namespace tarquell
