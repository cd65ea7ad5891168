#pragma once
// Reports on standard error, for a sysop or a BBS log that does not see the
// local screen: "tarquell: <line>" and a line end, one write each.
//
// Nothing is written where standard error is one of the descriptors given
// (the same terminal or socket): the caller's line itself, as when a BBS
// gives the door one pseudo-terminal for all three standard streams, where
// the caller sees the report already; or the sysop's terminal, which shows
// it on the screen.

#include <functional>
#include <string_view>
#include <vector>

namespace tarquell {

class StandardErrorReport {
public:
    // reportFd: where reports go (standard error). callerLine: the
    // descriptors of the caller's line as it stands now (none before it
    // opens), and of the sysop's terminal.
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
