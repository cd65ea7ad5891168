#pragma once
// Signals that stop the door.
//
// SIGHUP, SIGTERM and SIGINT: the first one marks a stop request and wakes
// any wait (the door then ends at its next step boundary); a second one
// restores the terminal at once and ends the process with status 1.
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore the terminal and then
// take their default action.

namespace tarquell {

using EmergencyRestore = void (*)() noexcept;

void installSignalHandlers();
// Called from a signal handler: must be async-signal-safe.
void setEmergencyRestore(EmergencyRestore restore);
bool stopSignalArrived();
// Readable once a stop signal has arrived (for poll); -1 before installation.
int stopSignalDescriptor();

}  // namespace tarquell
