#pragma once
// Signals that stop the door.
//
// SIGHUP, SIGTERM and SIGINT: the first one marks a stop request and wakes
// any wait (the door then ends at its next step boundary); a second one
// restores the terminal at once and ends the process with status 1.
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore the terminal and then
// take their default action.
// SIGWINCH, the sysop's terminal changing its size, only makes a pipe of
// its own readable, so that a wait wakes and the console can redraw.

namespace tarquell {

using EmergencyRestore = void (*)() noexcept;

void installSignalHandlers();
// Called from a signal handler: must be async-signal-safe.
void setEmergencyRestore(EmergencyRestore restore);
// A file that the second stop signal and a fatal signal remove before the
// process goes (the console socket); null: none. The text must stay in place
// while it is set.
void setEmergencyUnlink(const char* path);
bool stopSignalArrived();
// Readable once a stop signal has arrived (for poll); -1 before installation.
int stopSignalDescriptor();
// Readable once the terminal was resized, until takeResizeSignal(); -1
// before installation.
int resizeSignalDescriptor();
// True when a resize came since the last call; drains the pipe either way.
bool takeResizeSignal();

}  // namespace tarquell
