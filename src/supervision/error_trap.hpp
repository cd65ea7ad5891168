#pragma once
// Where every failure of the door ends: the report on both sides, one line
// appended to the error log, the closing line and the error ending.

#include <string>
#include <string_view>

namespace tarquell {

struct DoorSession;

inline constexpr const char* errorLogName = "morvasek.err";

// Never returns: ends the door (or hands over to an ending that fires while
// it reports). `detail`: what failed (DoorError::file), shown on the local
// screen below the error line and reported on standard error.
[[noreturn]] void errorTrap(DoorSession& session, int code, std::string_view detail = {});
// The log line for a failure, CR LF included.
std::string errorLogLine(const std::string& programName, int code, const std::string& date,
                         const std::string& time);
// The same without its date and time, for a clock that cannot be read.
std::string errorLogLineWithoutTime(const std::string& programName, int code);

}  // namespace tarquell
