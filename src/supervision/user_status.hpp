#pragma once
// The sysop's look at the caller's record (F2): the record on the local screen, the caller told to wait.

namespace tarquell {

struct DoorSession;

void showUserStatus(DoorSession& session);

}  // namespace tarquell
