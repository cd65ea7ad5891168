#pragma once
// Reports for a sysop who does not watch the local screen, on standard
// error: "tarquell: <line>" and a line end, one write each.
//
// Nothing is written where standard error is the caller's line itself (the
// same terminal or socket, as when a BBS gives the door one pseudo-terminal
// for all three standard streams): the caller sees the report there already.

#include <functional>
#include <string_view>
#include <vector>

namespace tarquell {

class StandardErrorReport {
public:
    // reportFd: where reports go (standard error). callerLine: the
    // descriptors of the caller's line as it stands now (none before it opens).
    StandardErrorReport(int reportFd, std::function<std::vector<int>()> callerLine)
        : reportFd_(reportFd), callerLine_(std::move(callerLine)) {}

    // Failures (a closed or full standard error) are ignored: the report is
    // an extra, the door's own ending does not depend on it.
    void write(std::string_view line) const;

private:
    int reportFd_;
    std::function<std::vector<int>()> callerLine_;
};

// True when both descriptors lead to the same terminal, socket or file.
bool sameOpenFile(int a, int b);

}  // namespace tarquell
