#pragma once
// The caller on the door's standard input and output ("COM0:STDIO", or a
// line device that is the door's own terminal): a front end that runs the
// door on its own pseudo-terminal, a pipe or a socket pair.
//
// The line works on copies of descriptors 0 and 1, so that closing it leaves
// the real ones to the process. When input is a terminal only its
// characters go raw and 8-bit: its line modes (CLOCAL, HUPCL, speed, flow
// control) stay as the front end set them, since a hang-up reaches the door
// here only as the end of its input; all is restored at the close. No modem
// lines: CTS and DSR read set, DCD set until the input ends, and the modem
// control register keeps the last value written. Closing first waits until
// `linger` after the last write (the door cannot see whether the other side
// has read, and the BBS relaying it may stop reading when the door exits),
// unless the input has ended or a stop signal came.
//
// DoorError 68 when descriptor 0 or 1 is not open, 57 for other faults.

#include <memory>

#include "src/platform/caller_line/linux_line.hpp"

namespace tarquell {

std::shared_ptr<LinuxLine> standardStreamsLine(std::chrono::milliseconds linger);

}  // namespace tarquell
