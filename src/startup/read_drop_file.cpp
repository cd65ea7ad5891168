#include "src/startup/read_drop_file.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "src/common/upper_case.hpp"
#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/line/serial_setup.hpp"
#include "src/startup/drop_file.hpp"
#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using ReadText = DropReading (*)(std::string_view);

struct TextFormatReader {
    DropFormat format;
    ReadText read;
};

constexpr TextFormatReader textReaders[] = {
    {DropFormat::dorinfoDef, readDorinfoDef},   {DropFormat::chainTxt, readChainTxt},
    {DropFormat::callinfoBbs, readCallinfoBbs}, {DropFormat::sfdoorsDat, readSfdoorsDat},
    {DropFormat::tribbsSys, readTribbsSys},     {DropFormat::doorfileSr, readDoorfileSr},
};

// The folder part of a path, with its slash; "" for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> fileBeside(DoorSession& session, const std::string& folder, const char* name) {
    try {
        return session.platform.files.readFile(folder + name, dropFileReadLimit);
    } catch (const DoorError&) {
        return std::nullopt;
    }
}

// A text file that ends before the line naming the port is cut short: the
// caller's record is not all there, whatever line the door takes the port from
// (the port is not used under --connect; the level and the minutes are).
void requirePortLine(const std::string& path, std::string_view content, const DropReading& reading) {
    if (reading.portLine > 0 && !drop_fields::reachesLine(content, reading.portLine))
        throw DoorError{errors::inputPastEnd,
                        path + " ends before line " + std::to_string(reading.portLine) + ", which names the port"};
}

// The DORINFO file that goes with an EXITINFO.BBS, read.
DropReading dorinfoBeside(DoorSession& session, const std::string& folder) {
    const std::string preferred = folder + "DORINFO1.DEF";
    std::string path = preferred;
    std::optional<std::string> content = fileBeside(session, folder, "DORINFO1.DEF");
    if (!content) {
        std::vector<std::string> candidates;
        for (const std::string& name : session.platform.files.fileNamesIn(folder))
            if (dropFormatOf(name) == DropFormat::dorinfoDef) candidates.push_back(name);
        if (candidates.size() != 1) throw DoorError{errors::fileNotFound, preferred};
        path = folder + candidates.front();
        content = session.platform.files.readFile(path, dropFileReadLimit);
    }
    DropReading dorinfo = readDorinfoDef(*content);
    requirePortLine(path, *content, dorinfo);
    dorinfo.nodeNumber = dorinfoNode(fileNameOf(path));
    return dorinfo;
}

// An EXITINFO.BBS with its DORINFO file, in a frame of its own: the DORINFO
// file's reading holds 81 lines of its own on the stack.
[[gnu::noinline]] DropReading readExitinfoBeside(DoorSession& session, const std::string& folder,
                                                 const std::string& content) {
    return readExitinfoBbs(content, dorinfoBeside(session, folder));
}

// DOOR.SYS, and any file whose name the door cannot tell.
DropReading readDoorSysLayout(const std::string& path, const std::string& content) {
    DropReading reading{parseDropFile(content)};
    reading.nodeNumber = drop_fields::nodeFrom(reading.lines[4]);
    if (upperCase(fileNameOf(path)) != "DOOR.SYS" && !namesPort(reading.lines[1]))
        throw DoorError{errors::badFileName, path + ": line 1 names no port, and the name is none of the drop files "
                                                    "the door reads (" + std::string(dropFormatNames()) + ")"};
    reading.portLine = 1;
    requirePortLine(path, content, reading);
    return reading;
}

// Apart from readByFormat, whose stack frame would otherwise hold the second
// parse's 81 lines whatever the format.
[[gnu::noinline]] DropReading readDoor32Sys(DoorSession& session, const std::string& path,
                                            const std::string& content) {
    DropReading reading{parseDoor32File(content)};
    reading.portLine = 1;
    requirePortLine(path, content, reading);
    if (session.synchronetNode && reading.lines[1] == "COM0:") {
        reading.lines[1] = "COM0:STDIO";
        session.platform.console.noteToSysop(
            "DOOR32.SYS comm type 0 under a Synchronet node: the caller is on standard input and output");
    }
    reading.nodeNumber = drop_fields::nodeFrom(parseDropFile(content)[11]);
    return reading;
}

DropReading readTextFormat(const TextFormatReader& reader, const std::string& path, const std::string& content) {
    DropReading reading = reader.read(content);
    requirePortLine(path, content, reading);
    if (reader.format == DropFormat::dorinfoDef) reading.nodeNumber = dorinfoNode(fileNameOf(path));
    return reading;
}

// Each way out returns a reading made in the caller's place (no copy of the
// 81 lines on the stack on the way).
DropReading readByFormat(DoorSession& session, const std::string& path, const std::string& content) {
    const DropFormat format = dropFormatOf(path);
    for (const TextFormatReader& reader : textReaders) {
        if (reader.format == format) return readTextFormat(reader, path, content);
    }
    const std::string folder = folderOf(path);
    try {
        switch (format) {
        case DropFormat::door32Sys:
            return readDoor32Sys(session, path, content);
        case DropFormat::pcboardSys:
            return readPcboardSys(content, fileBeside(session, folder, "USERS.SYS"),
                                  fileBeside(session, folder, "USER.SYS"));
        case DropFormat::exitinfoBbs:
            return readExitinfoBeside(session, folder, content);
        default:
            return readDoorSysLayout(path, content);
        }
    } catch (DoorError& failure) {
        // A binary file of an unknown size: name the file with its size.
        if (failure.code == errors::badFileName && format != DropFormat::doorSys) failure.file = path + ": " + failure.file;
        throw;
    }
}

}  // namespace

void readDropFile(DoorSession& session, const std::string& path) {
    const std::string content = session.platform.files.readFile(path, dropFileReadLimit);
    endIfStopRequested(session);  // the reading may have been cut short
    // Made on the heap, in place, for the moment it lives: its 81 lines
    // would take 2.6 KB of stack, deeper than the stack goes anywhere else
    // before the first wait, where the heap's later allocations use the room
    // again.
    const std::unique_ptr<DropReading> reading(new DropReading(readByFormat(session, path, content)));
    endIfStopRequested(session);  // as may the reading of the files beside it
    session.dropLines = std::move(reading->lines);
    session.nodeNumber = reading->nodeNumber;
    session.callerAgeYears = reading->ageInYears;
}

}  // namespace tarquell
