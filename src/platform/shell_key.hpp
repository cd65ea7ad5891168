#pragma once
// Whether the door's console is surely the sysop's, so that the shell key
// (Alt-D) may give a shell on this machine. A BBS may run its doors on the
// caller's own terminal; there the key would hand the caller a shell.

#include <string_view>

namespace tarquell {

// True for a Linux virtual console (/dev/ttyN) on `terminalFd`, or for any
// terminal when `shellKeySetting` (the TARQUELL_SHELL_KEY variable; null
// when unset) is "1". False for a descriptor that is no terminal.
bool shellKeyAllowed(int terminalFd, const char* shellKeySetting);

}  // namespace tarquell
