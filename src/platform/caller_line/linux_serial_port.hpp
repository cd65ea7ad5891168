#pragma once
// The caller on a terminal device opened by its path: a serial port, a USB
// adapter, or a pseudo-terminal that a front end holds.
//
// The device is set raw with the open text's frame, CLOCAL and no flow
// control: the door tests DCD and CTS itself through the modem status
// register. On a real serial port the speed is set too, a speed without a
// termios constant through the custom-speed path; either way it is read
// back and, where the driver tells its UART's base clock, checked against
// the divisor that clock needs (custom_speed.hpp): within 2%, else
// DoorError 5. A pseudo-terminal or a handed-down descriptor keeps its
// speed, which only the status bar shows, whatever the text gives.
//
// Closing first waits until the
// output queue is empty (TIOCOUTQ), at most 2 s, on a port with carrier; on
// a pseudo-terminal until 300 ms after the last write. HUPCL is off from the open on, so that neither the close
// nor a killed door drops DTR. The close itself waits without a bound
// nowhere: on a port with modem lines what is still queued goes out at the
// line's speed while the carrier holds, for the time it needs and 30 s at
// most, and the rest, all of it after a carrier loss or a stop signal, is
// discarded (tcflush) before close(), which would wait for it; then the
// device's original modes come back at once (TCSANOW). After the close, an access to a register of a device
// with modem lines reopens the device for that access and closes it again,
// leaving DTR as set; a device that cannot be reopened keeps the last values.

#include <termios.h>

#include <memory>
#include <string>

#include "src/platform/caller_line/linux_line.hpp"
#include "src/platform/caller_line/open_text.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

// The modes a device is given: original made raw (no output processing, no
// echo, no software flow control, VMIN 1, VTIME 0), then the frame and speed
// of settings, CLOCAL and CREAD on, CRTSCTS and HUPCL off. A speed without a
// termios constant leaves the original's, to be set through termios2. Mark
// and space parity need CMSPAR; without it they are sent as no parity.
// DoorError 5 for settings out of range.
termios lineModeFor(termios original, const OpenSettings& settings);

// Whether the open text's speed is set on the device: not on a descriptor
// that the BBS handed down (the BBS set its speed).
enum class SpeedUse { apply, keepDevices };

// Takes fd, open on path (O_RDWR | O_NOCTTY | O_NONBLOCK). path may be empty
// when the device has none to reopen it by. DoorError 68 when it is no
// terminal, 5 for a speed the port cannot take, 57 for other faults; the
// device's modes stay as they were after a failure. The details of 68 and 5
// begin with portLabel, which says what the device is ("COM2 is /dev/ttyS1").
// device: the kernel's number of the terminal (line::terminalDevice), read
// once by the caller.
std::shared_ptr<LinuxLine> serialPortLine(std::string path, OwnedDescriptor fd, const OpenSettings& settings,
                                          SpeedUse speedUse, const std::string& portLabel, long device);

}  // namespace tarquell
