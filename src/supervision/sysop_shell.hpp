#pragma once
// The sysop's command shell (Alt-D): the caller is told to wait while the sysop works at a shell.

namespace tarquell {

struct DoorSession;

void sysopShell(DoorSession& session);

}  // namespace tarquell
