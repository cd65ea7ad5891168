#pragma once
// The caller's line on Linux: a terminal device through termios, and the
// UART's modem registers mapped onto that device's modem lines.
//
// Port n (1-4) is the device named by TARQUELL_COMn, else /dev/ttyS(n-1).
// The device is opened without blocking and set raw with the open text's
// frame and speed, CLOCAL and no flow control: the door tests DCD and CTS
// itself through the modem status register. "COM0:STDIO" puts the caller on
// the standard input and output instead; when input is a terminal its
// characters go raw and 8-bit, its line modes (CLOCAL, HUPCL, speed) stay as
// the front end set them, and all is restored at the close.
//
// Open failures: DoorError 5 or 64 from the open text; 68 when the path does
// not exist, cannot be opened or is not a terminal; 70 when access is denied;
// 57 for any other fault.
//
// The channel never throws for a caller who has hung up: reads then see
// nothing waiting and writes are dropped, as with a modem after loss of
// carrier, and DCD reads clear so that the door's carrier check ends the
// session. HUPCL is off from the open on, so that neither the close nor a
// killed door drops DTR; closing restores the rest of the device's original
// settings.
//
// Registers: an address whose offset from the UART base is 6 is the modem
// status register, 4 the modem control register; others read 0 and ignore
// writes. A pseudo-terminal or the standard streams have no modem lines:
// CTS and DSR read set, DCD set until the line hangs up, and the modem
// control register keeps the last value written (initially DTR and RTS).
// A line that has hung up reads CTS set (there is nothing to wait for) and
// DCD clear, whatever its modem lines say.
// After the channel has been closed, an access on a device with modem lines
// reopens it for that access and closes it again, leaving DTR as set. Before
// any open, reads give 0 and writes do nothing.

#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/platform/open_text.hpp"
#include "src/platform/serial_device.hpp"

namespace tarquell {

// The modes a device is given: original made raw (no output processing, no
// echo, no software flow control, VMIN 1, VTIME 0), then the frame and speed
// of settings, CLOCAL and CREAD on, CRTSCTS and HUPCL off. Mark and space
// parity need CMSPAR; without it they are sent as no parity. DoorError 5
// for settings out of range.
termios lineModeFor(termios original, const OpenSettings& settings);

class LinuxSerialLineState;  // the line in use; defined with the implementation

class LinuxSerialLine : public SerialDevice, public PortIo {
public:
    LinuxSerialLine() = default;
    LinuxSerialLine(const LinuxSerialLine&) = delete;
    LinuxSerialLine& operator=(const LinuxSerialLine&) = delete;

    // Each open replaces the line that the registers refer to.
    std::unique_ptr<SerialChannel> open(const std::string& openText) override;
    std::uint8_t readPort(std::uint16_t address) override;
    void writePort(std::uint16_t address, std::uint8_t value) override;

    // Called right before "COM0:STDIO" takes the standard streams, so that
    // the console stops using that terminal.
    std::function<void()> onStandardStreamsTaken;

private:
    std::shared_ptr<LinuxSerialLineState> line_;  // shared with the channel; none before the first open
};

}  // namespace tarquell
