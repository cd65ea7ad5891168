#pragma once
// Chooses local or remote operation from drop-file line 1 and, for a caller
// on COM1: to COM4:, finds the port's registers and opens the channel.

namespace tarquell {

struct DoorSession;

void setUpSerialLine(DoorSession& session);

}  // namespace tarquell
