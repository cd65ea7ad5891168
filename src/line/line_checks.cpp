#include "src/line/line_checks.hpp"

#include <algorithm>

#include "src/common/rounded_down.hpp"
#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/common/door_clock.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

// How long a wait may sleep when the modem lines cannot wake it.
constexpr int modemPollMilliseconds = 20;

std::uint8_t readModemStatus(DoorSession& session) { return session.platform.ports.readPort(session.msrPort); }

// Sleeps until a key may have arrived, a stop signal comes, or `timeoutMs`
// (-1: none) has passed; with `watchLine`, also until the caller's line has
// input or hangs up. A real serial port's modem lines cannot wake the sleep,
// so with one open it also ends at the short modem bound. Sends nothing:
// the clear-to-send wait, which the burst's write waits in, sleeps here.
void sleepFor(DoorSession& session, long timeoutMs, bool watchLine) {
    session.platform.console.present();
    int lineDescriptor = -1;
    if (callerLineOpen(session)) {
        if (watchLine) lineDescriptor = session.remoteChannel->descriptor();
        if (session.remoteChannel->modemLinesNeedPolling())
            timeoutMs = timeoutMs < 0 ? modemPollMilliseconds : std::min<long>(timeoutMs, modemPollMilliseconds);
    }
    session.platform.waiter.wait(lineDescriptor, static_cast<int>(std::min<long>(timeoutMs, 1 << 30)));
}

// The caller has gone: say so on the local screen only, then end.
[[noreturn]] void carrierEnding(DoorSession& session) {
    session.endingUnderway = true;
    session.platform.console.reportToSysop(session.platform.waiter.stopRequested()
                                               ? "stopped by a hang-up or terminate signal"
                                               : "carrier lost: the caller has hung up");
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

bool clearToSend(DoorSession& session) { return (readModemStatus(session) & modemStatus::clearToSend) != 0; }

}  // namespace

void waitClearToSend(DoorSession& session) {
    if (!callerLineOpen(session) || session.errorTrapped || session.returningToBbs) return;
    while (!clearToSend(session)) {
        pollAndServeHotKeys(session);
        // A hang-up signal still ends a door whose modem never raises clear-to-send.
        if (session.platform.waiter.stopRequested()) carrierEnding(session);
        // A handler may have waited for clear-to-send itself: look before sleeping.
        if (clearToSend(session)) return;
        // Neither the caller's bytes nor ordinary keys are read here: waiting
        // on the line's readiness would return at once for each unread byte.
        sleepFor(session, -1, false);
    }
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
    sleepFor(session, -1, false);
}

void waitForInput(DoorSession& session, float deadline) {
    sendBurst(session);
    sleepFor(session, deadline < 0 ? -1 : millisecondsUntilPast(session, deadline), true);
}

}  // namespace tarquell
