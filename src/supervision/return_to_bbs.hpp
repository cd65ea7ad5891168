#pragma once
// The sysop sends the caller back to the BBS at once.

namespace tarquell {

struct DoorSession;

[[noreturn]] void returnToBbs(DoorSession& session);

}  // namespace tarquell
