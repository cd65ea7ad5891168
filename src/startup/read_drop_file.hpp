#pragma once
// Reads the drop file that configuration line 4 names, in the format that
// its file name tells (drop_files/drop_formats.hpp), into the session: the
// DOOR.SYS line slots, the node and the age where the file gives one.
//
// Files beside it that a format needs are read from the same folder:
// USERS.SYS or USER.SYS for a PCBOARD.SYS (none: no level), and for an
// EXITINFO.BBS the DORINFO1.DEF, else the only DORINFO*.DEF there (none:
// error 53 naming DORINFO1.DEF).
//
// A DOOR32.SYS comm type 0 under a Synchronet node (session.synchronetNode)
// comes from its Standard I/O mode, not from a local logon: the port is then
// "COM0:STDIO", with a note to the sysop saying so.
//
// Failures: the file's own (53 missing, 75 a folder, ...); 64 for a binary
// file of an unknown size, naming it and its size; 64 for a file of a name
// the door cannot tell whose line 1 names no port, saying which formats the
// door reads.

#include <string>

namespace tarquell {

struct DoorSession;

void readDropFile(DoorSession& session, const std::string& path);

}  // namespace tarquell
