#pragma once
// The drop-file formats the door reads, each told by its file name, and one
// reader per format that maps the file onto the DOOR.SYS slots
// (drop_reading.hpp). A text file's lines may end in CR LF, LF or CR, mixed,
// the last one with no line end; a reader never fails on a text file (what
// it lacks stays empty). A binary file of a size none of its layouts has is
// DoorError 64 naming the file and its size.

#include <optional>
#include <string>
#include <string_view>

#include "src/startup/drop_files/drop_reading.hpp"

namespace tarquell {

enum class DropFormat {
    doorSys,     // DOOR.SYS, and any name the door cannot tell
    door32Sys,   // DOOR32.SYS
    dorinfoDef,  // DORINFO.DEF, DORINFOn.DEF (n one or two of 0-9, A-F)
    chainTxt,    // CHAIN.TXT
    callinfoBbs, // CALLINFO.BBS
    sfdoorsDat,  // SFDOORS.DAT
    tribbsSys,   // TRIBBS.SYS
    doorfileSr,  // DOORFILE.SR
    pcboardSys,  // PCBOARD.SYS (binary)
    exitinfoBbs, // EXITINFO.BBS (binary)
};

// The format that the path's file name names, letter case ignored.
DropFormat dropFormatOf(std::string_view path);

// The last part of a path.
std::string_view fileNameOf(std::string_view path);

// The formats, as a sysop reads their names in a message.
std::string_view dropFormatNames();

// The node a DORINFO file name gives: the suffix in decimal when it is all
// digits (DORINFO12.DEF is 12), else in hexadecimal (DORINFOA.DEF is 10,
// DORINFO1F.DEF 31); 0 for DORINFO.DEF.
int dorinfoNode(std::string_view fileName);

// DORINFOn.DEF: 12 and 13 lines, and IcyBoard's 16 (an empty line 6, the
// caller's names twice). No birth date.
DropReading readDorinfoDef(std::string_view content);

// CHAIN.TXT: WWIV's layout (the age on line 5, seconds left on line 16), or
// Maximus's own layout under the same name (level on 5, minutes on 6).
DropReading readChainTxt(std::string_view content);

// CALLINFO.BBS, with IcyBoard's layout that lacks three date lines.
DropReading readCallinfoBbs(std::string_view content);

// SFDOORS.DAT. No birth date.
DropReading readSfdoorsDat(std::string_view content);

// TRIBBS.SYS of 19 lines, and IcyBoard's 18 without the birth date.
DropReading readTribbsSys(std::string_view content);

// DOORFILE.SR of 8 lines, and IcyBoard's 9 with the location on line 4. No
// level, no birth date.
DropReading readDoorfileSr(std::string_view content);

// PCBOARD.SYS of 144, 148 or 151 bytes. It has no level: `usersSys` is the
// USERS.SYS (Synchronet) or `userSys` the USER.SYS (IcyBoard) written beside
// it, if any; its level counts only when its name is the caller's.
DropReading readPcboardSys(std::string_view content, const std::optional<std::string>& usersSys,
                           const std::optional<std::string>& userSys);

// EXITINFO.BBS of 476 or 1493 (RemoteAccess 1.x, without and with its
// extension), 903 (QuickBBS with Synchronet's extensions), 2267 (IcyBoard)
// or 2363 bytes (RemoteAccess 2). It has no port: `dorinfo` is the
// reading of the DORINFO file beside it, whose port, speed, data bits and
// node are taken.
DropReading readExitinfoBbs(std::string_view content, const DropReading& dorinfo);

}  // namespace tarquell
