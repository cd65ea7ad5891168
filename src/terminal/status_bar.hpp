#pragma once
// The sysop's status bar on rows 24 and 25 of the local screen.

#include <string>

namespace tarquell {

struct DoorSession;

// Clears the screen, draws both rows, sets the scroll region to rows 1-23,
// and sends the caller the bar's last yellow line.
void drawStatusBar(DoorSession& session);
// Rewrites the minutes-left field when its figure has changed.
void refreshTimeLeft(DoorSession& session);
// The minutes left, rounded down, as a number text (" 45", "-1"), held to
// what the bar can show: -9999 to 9999.
std::string minutesLeftText(DoorSession& session);

}  // namespace tarquell
