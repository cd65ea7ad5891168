#include "src/supervision/node_summary.hpp"

#include "src/common/door_clock.hpp"
#include "src/common/number_from_text.hpp"
#include "src/common/rounded_down.hpp"
#include "src/door_session.hpp"

namespace tarquell {

namespace {

// A drop-file number, 0 where it is none that fits: asking for the summary
// must never fail the door.
std::int32_t numberOrZero(const std::string& text) {
    try {
        return toInteger32(numberFromText(text));
    } catch (...) {
        return 0;
    }
}

}  // namespace

viewer_protocol::NodeSummary nodeSummary(DoorSession& session, const std::string& lineKind) {
    viewer_protocol::NodeSummary summary;
    summary.node = session.nodeNumber;
    summary.callerName = session.userName;
    summary.securityLevel = numberOrZero(dropLine(session, 15));
    summary.lineKind = session.localMode ? "local" : lineKind;
    if (session.sessionEndSet) {
        const float now = secondsSinceMidnight(session);
        summary.minutesLeft = static_cast<std::int32_t>(roundedDown((session.sessionEnd - now) / 60));
        summary.secondsInDoor = static_cast<std::int32_t>(now - session.startTime);
    } else {
        summary.minutesLeft = numberOrZero(dropLine(session, 19));
    }
    return summary;
}

std::string endingText(const DoorSession& session, const std::string& lastReport) {
    if (!lastReport.empty()) return lastReport;
    switch (session.outcome) {
        case CheckOutcome::passed: return "the caller passed";
        case CheckOutcome::refused: return "the caller was refused";
        case CheckOutcome::undecided: break;
    }
    return "the door ended";
}

}  // namespace tarquell
