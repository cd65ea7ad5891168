#pragma once
// Where every failure of the door ends: the report on both sides, one line
// appended to the error log, the closing line and the error ending.

#include <string>
#include <string_view>

namespace tarquell {

struct DoorSession;

inline constexpr const char* errorLogName = "morvasek.err";

// Never returns: ends the door (or hands over to an ending that fires while
// it reports). `file`: the file or device involved, where there is one.
[[noreturn]] void errorTrap(DoorSession& session, int code, std::string_view file = {});
// The log line for a failure, CR LF included.
std::string errorLogLine(const std::string& programName, int code, const std::string& date,
                         const std::string& time);

}  // namespace tarquell
