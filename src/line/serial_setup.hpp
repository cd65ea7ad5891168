#pragma once
// Chooses local or remote operation from drop-file line 1 and, for a remote
// caller, finds the port's registers and opens the channel.
//
// Line 1 is read in any letter case, and "COMn" without its colon as
// "COMn:" ("COM0" is a local session). "COM1:" to "COM4:" are the serial
// ports with their UARTs; "COM0:STDIO", "COMn:" from 5 up and "FDn:" have no
// UART, and their line states answer at register offsets 4 and 6. Any other
// line 1 is error 64. `portName` holds the name in that read form.

#include <string>

namespace tarquell {

struct DoorSession;

void setUpSerialLine(DoorSession& session);

// True when a drop-file line 1 names a port by the rule above.
bool namesPort(const std::string& line);

}  // namespace tarquell
