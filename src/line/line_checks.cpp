#include "src/line/line_checks.hpp"

#include <algorithm>

#include "src/common/rounded_down.hpp"
#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/common/door_clock.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/supervision/time_limit.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

// How long a wait may sleep when the modem lines cannot wake it.
constexpr int modemPollMilliseconds = 20;

std::uint8_t readModemStatus(DoorSession& session) { return session.platform.ports.readPort(session.msrPort); }

// How long output may stand still before the door takes the caller for
// gone: the idle limit, as at a prompt.
constexpr float stoppedReadingSeconds = 300;

enum class LineWatch { none, input, room };

// Sleeps until a key may have arrived, a stop signal comes, or `timeoutMs`
// (-1: none) has passed; also until the caller's line has input (watch
// input) or room for output (watch room), or hangs up. A real serial port's
// modem lines cannot wake the sleep, so with one open it also ends at the
// short modem bound. Sends nothing: the waits to write sleep here.
void sleepFor(DoorSession& session, long timeoutMs, LineWatch watch) {
    session.platform.console.present();
    int lineDescriptor = -1;
    if (callerLineOpen(session)) {
        if (watch == LineWatch::input) lineDescriptor = session.remoteChannel->descriptor();
        if (watch == LineWatch::room) lineDescriptor = session.remoteChannel->outputDescriptor();
        if (session.remoteChannel->modemLinesNeedPolling())
            timeoutMs = timeoutMs < 0 ? modemPollMilliseconds : std::min<long>(timeoutMs, modemPollMilliseconds);
    }
    const int bounded = static_cast<int>(std::min<long>(timeoutMs, 1 << 30));
    if (watch == LineWatch::room) {
        session.platform.waiter.waitForRoom(lineDescriptor, bounded);
    } else {
        session.platform.waiter.wait(lineDescriptor, bounded);
    }
}

// The caller has gone: say so on the local screen only, then end.
[[noreturn]] void carrierEnding(DoorSession& session, const char* reason) {
    session.endingUnderway = true;
    session.platform.console.reportToSysop(reason);
    ScreenModel& screen = session.platform.console.screen();
    screen.setScrollRegion(1, ScreenModel::rows);
    screen.clearRegion();
    const int column = static_cast<int>(roundedDown((51.0 - static_cast<double>(session.config.bbsName.size())) / 2));
    for (int i = 0; i < 4; ++i) screen.lineEnd();
    screen.setColour(12, 0);
    screen.advanceToColumn(column);
    screen.write("Carrier Dropped - Returning to " + session.config.bbsName);
    screen.lineEnd();
    closeKeepingLine(session, CloseOrder::closeFirst);
    endDoor(session);
}

[[noreturn]] void carrierEnding(DoorSession& session) {
    carrierEnding(session, session.platform.waiter.stopRequested() ? "stopped by a hang-up or terminate signal"
                                                                   : "carrier lost: the caller has hung up");
}

bool clearToSend(DoorSession& session) { return (readModemStatus(session) & modemStatus::clearToSend) != 0; }

// One pass of a wait to write, for clear-to-send or for room in the line,
// as at a prompt: the hot keys are served, a stop signal and the time limit
// end the door, and so does output that has not moved for the idle limit.
// Returns how long the pass may sleep.
long whileOutputHeld(DoorSession& session) {
    pollAndServeHotKeys(session);
    endIfStopRequested(session);
    checkTimeExpired(session);
    const float now = secondsSinceMidnight(session);
    if (session.outputHeldSince < 0) session.outputHeldSince = now;
    const float givingUp = session.outputHeldSince + stoppedReadingSeconds;
    if (now > givingUp) carrierEnding(session, "the caller stopped reading");
    const float wakeAt = session.sessionEndSet ? std::min(givingUp, session.sessionEnd) : givingUp;
    return millisecondsUntilPast(session, wakeAt);
}

}  // namespace

void waitClearToSend(DoorSession& session) {
    if (!callerLineOpen(session) || !writesMayWait(session)) return;
    while (!clearToSend(session)) {
        const long sleepMs = whileOutputHeld(session);
        // A handler may have waited for clear-to-send itself: look before sleeping.
        if (clearToSend(session)) return;
        // Neither the caller's bytes nor ordinary keys are read here: waiting
        // on the line's readiness would return at once for each unread byte.
        sleepFor(session, sleepMs, LineWatch::none);
    }
}

void waitForRoom(DoorSession& session) {
    const long sleepMs = whileOutputHeld(session);
    if (hotKeyPending(session)) return;
    sleepFor(session, sleepMs, LineWatch::room);
}

void endIfStopRequested(DoorSession& session) {
    if (session.platform.waiter.stopRequested()) carrierEnding(session);
}

void checkCarrier(DoorSession& session) {
    endIfStopRequested(session);
    // In a local session the sysop is the caller: the sysop's terminal going
    // away is the caller hanging up. In a remote one the door goes on.
    if (session.localMode && session.platform.console.terminalLost()) carrierEnding(session);
    if (!callerLineOpen(session)) return;
    if (readModemStatus(session) >= modemStatus::carrierDetect) return;
    carrierEnding(session);
}

void waitForKeys(DoorSession& session) {
    sendBurst(session);
    sleepFor(session, -1, LineWatch::none);
}

void waitForInput(DoorSession& session, float deadline) {
    sendBurst(session);
    sleepFor(session, deadline < 0 ? -1 : millisecondsUntilPast(session, deadline), LineWatch::input);
}

}  // namespace tarquell
