#include "src/line/line_checks.hpp"

#include <algorithm>
#include <cmath>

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

void waitFor(DoorSession& session, long timeoutMs) {
    session.platform.console.present();
    int lineDescriptor = -1;
    if (callerLineOpen(session)) {
        lineDescriptor = session.remoteChannel->descriptor();
        if (session.remoteChannel->modemLinesNeedPolling())
            timeoutMs = timeoutMs < 0 ? modemPollMilliseconds : std::min<long>(timeoutMs, modemPollMilliseconds);
    }
    session.platform.waiter.wait(lineDescriptor, static_cast<int>(std::min<long>(timeoutMs, 1 << 30)));
}

// The caller has gone: say so on the local screen only, then end.
[[noreturn]] void carrierEnding(DoorSession& session) {
    ScreenModel& screen = session.platform.console.screen();
    screen.setScrollRegion(1, ScreenModel::rows);
    screen.clearRegion();
    const int column = static_cast<int>(std::floor((51.0 - static_cast<double>(session.config.bbsName.size())) / 2));
    for (int i = 0; i < 4; ++i) screen.lineEnd();
    screen.setColour(12, 0);
    screen.advanceToColumn(column);
    screen.write("Carrier Dropped - Returning to " + session.config.bbsName);
    screen.lineEnd();
    closeKeepingLine(session, CloseOrder::closeFirst);
    endDoor(session);
}

}  // namespace

void waitClearToSend(DoorSession& session) {
    if (!callerLineOpen(session) || session.errorTrapped) return;
    while ((readModemStatus(session) & modemStatus::clearToSend) == 0) {
        serveHotKeys(session);
        // A hang-up signal still ends a door whose modem never raises clear-to-send.
        if (session.platform.waiter.stopRequested()) carrierEnding(session);
        waitFor(session, -1);
    }
}

void checkCarrier(DoorSession& session) {
    if (session.platform.waiter.stopRequested()) carrierEnding(session);
    // In a local session the sysop is the caller: the sysop's terminal going
    // away is the caller hanging up. In a remote one the door goes on.
    if (session.localMode && session.platform.console.terminalLost()) carrierEnding(session);
    if (!callerLineOpen(session)) return;
    if (readModemStatus(session) >= modemStatus::carrierDetect) return;
    carrierEnding(session);
}

void waitForInput(DoorSession& session, float deadline) {
    waitFor(session, deadline < 0 ? -1 : millisecondsUntilPast(session, deadline));
}

}  // namespace tarquell
