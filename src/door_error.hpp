#pragma once
// The two ways control leaves the normal flow of the door.
//
// A failing operation throws DoorError with its numbered code (the BASIC
// error numbers the door reports: 53 file not found, 62 input past end, ...).
// It is caught in one place, runDoor, which hands it to the error trap.
//
// Every ending finishes its clean-up and then throws DoorEnded, which unwinds
// to runDoor and becomes the process's exit status. Nothing calls exit().

namespace tarquell {

struct DoorError {
    int code;
};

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

}  // namespace tarquell
