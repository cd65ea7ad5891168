#pragma once
// tarquell --attach: the viewer's side of the console socket.
//
// Finds the door (running_doors.hpp), puts this terminal in raw mode, tells
// the door its size and draws the cells the door sends with the door's own
// renderer, at this terminal's size; a resize asks for a whole redraw. What
// the terminal sends goes to the door as KEYS, except Ctrl-], which
// detaches. The terminal is restored on every way out.

#include <string>

namespace tarquell {

// `target`: "" (the one running door), a node number, or "pid:N".
// `userName`: whose doors (empty: this user's). Returns the exit status:
// 0 detached or the door ended, 1 no single door matched, no terminal, or
// the door went away.
int attachToDoor(const std::string& target, const std::string& userName);

}  // namespace tarquell
