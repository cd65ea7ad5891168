#pragma once
// The sysop's chat with the caller (F7), until the sysop presses F8 or Esc.

namespace tarquell {

struct DoorSession;

void sysopChat(DoorSession& session);

}  // namespace tarquell
