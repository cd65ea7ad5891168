#include "src/supervision/time_limit.hpp"


#include "src/common/rounded_down.hpp"
#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/common/door_clock.hpp"
#include "src/terminal/number_text.hpp"
#include "src/terminal/output.hpp"
#include "src/terminal/status_bar.hpp"

namespace tarquell {

namespace {

constexpr float warningWindowSeconds = 180;
constexpr float sysopStepSeconds = 300;

}  // namespace

void checkTimeExpired(DoorSession& session) {
    if (!session.sessionEndSet) return;
    if (!(secondsSinceMidnight(session) > session.sessionEnd)) return;
    session.endingUnderway = true;
    session.platform.console.reportToSysop("the caller's time limit is exceeded");
    emitWhiteOnRed(session);
    ScreenModel& screen = session.platform.console.screen();
    screen.write("TIME LIMIT EXCEEDED!");
    screen.lineEnd();
    sendToCaller(session, "TIME LIMIT EXCEEDED!\r");
    closeKeepingLine(session, CloseOrder::snapshotFirst);
    endDoor(session);
}

void checkTimeWarning(DoorSession& session) {
    if (!session.sessionEndSet) return;
    const float windowStart = session.sessionEnd - warningWindowSeconds;
    if (!(secondsSinceMidnight(session) > windowStart)) return;
    const float now = secondsSinceMidnight(session);
    const float minutes = static_cast<float>(roundedDown((session.sessionEnd - now) / 60));
    if (minutes == session.lastMinutesShown) return;
    const std::string warning =
        "** You have" + numberText(static_cast<long>(minutes)) + " minutes remaining! **";
    ScreenModel& screen = session.platform.console.screen();
    screen.write(warning);
    screen.lineEnd();
    session.lastMinutesShown = minutes;
    sendWhenClear(session, warning + session.lfText);
    sendWhenClear(session, "\a");
    emitLine(session);
}

void sysopAddTime(DoorSession& session) {
    session.sessionEnd = session.sessionEnd + sysopStepSeconds;
    refreshTimeLeft(session);
}

void sysopRemoveTime(DoorSession& session) {
    // The end may fall into the past: with four minutes left it lands one minute back, and the
    // next checkTimeExpired ends the door.
    session.sessionEnd = session.sessionEnd + (-sysopStepSeconds);
    refreshTimeLeft(session);
}

}  // namespace tarquell
