#pragma once
// The two ways control leaves the normal flow of the door.
//
// A failing operation throws DoorError with its numbered code (the BASIC
// error numbers the door reports: 53 file not found, 62 input past end, ...).
// It is caught in one place, runDoor, which hands it to the error trap.
//
// Every ending finishes its clean-up and then throws DoorEnded, which unwinds
// to runDoor and becomes the process's exit status. Nothing calls exit().

#include <string>
#include <string_view>

namespace tarquell {

struct DoorError {
    int code;
    // What failed, for the sysop: the file, device or value and where it came
    // from ("DOOR.SYS", "COM2 is /dev/ttyS1", "configuration line 6: no
    // single minimum age"); empty where there is nothing to name. Shown on
    // the sysop's screen and on standard error, never sent to the caller.
    std::string file = {};
};

// Outside text as a detail names it: in quotes, cut after 24 characters,
// and every byte outside printable ASCII shown as '?', so that a report
// never carries a terminal control.
inline std::string quotedValue(std::string_view text) {
    constexpr std::size_t longest = 24;
    std::string quoted = "'";
    for (const char c : text.substr(0, longest)) quoted += (c >= ' ' && c < '\x7f') ? c : '?';
    quoted += text.size() > longest ? "...'" : "'";
    return quoted;
}

struct DoorEnded {
    int status;
};

// Error numbers used across the door.
namespace errors {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int badFileNameOrNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace errors

// What an error number means, as the sysop reads it; "" for a number the
// door never reports.
constexpr std::string_view errorMeaning(int code) {
    switch (code) {
        case 5: return "Illegal function call";
        case 6: return "Overflow";
        case 7: return "Out of memory";
        case 14: return "Out of string space";
        case 24: return "Device timeout";
        case 25: return "Device fault";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 54: return "Bad file mode";
        case 55: return "File already open";
        case 57: return "Device I/O error";
        case 61: return "Disk full";
        case 62: return "Input past end of file";
        case 64: return "Bad file name";
        case 67: return "Too many files";
        case 68: return "Device unavailable";
        case 69: return "Communication-buffer overflow";
        case 70: return "Permission denied";
        case 71: return "Disk not ready";
        case 72: return "Disk-media error";
        case 73: return "Advanced feature unavailable";
        case 75: return "Path/File access error";
        case 76: return "Path not found";
        default: return "";
    }
}

}  // namespace tarquell
