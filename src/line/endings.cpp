/*
 * Closes the caller's line with DTR still raised, then leaves by throwing DoorEnded with an exit
 * status. Output must come before the close, which sends the waiting burst and takes the channel
 * out of the session. The status comes from the access check's outcome or, for a denied caller,
 * from the drop file.
 */
#include "src/line/endings.hpp"

#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/common/number_from_text.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

std::uint8_t withDtr(std::uint8_t modemControlValue) {
    return modemControlValue | modemControl::dataTerminalReady;
}

}  // namespace

void closeKeepingLine(DoorSession& session, CloseOrder order) {
    session.platform.console.present();
    if (!session.remoteChannel) return;  // local mode: no file stays open
    sendBurst(session);
    PortIo& ports = session.platform.ports;
    // The session gives up the channel before the close, so a second call returns early even if
    // closing throws.
    std::unique_ptr<SerialChannel> channel = std::move(session.remoteChannel);
    if (order == CloseOrder::snapshotFirst) {
        const std::uint8_t kept = withDtr(ports.readPort(session.mcrPort));
        channel->close();
        ports.writePort(session.mcrPort, kept);
    } else {
        channel->close();
        ports.writePort(session.mcrPort, withDtr(ports.readPort(session.mcrPort)));
    }
}

int refusedStatusFor(int level) {
    // A level of 256 has a zero low byte, which would read as a pass, so it gives 1; 300 gives 44.
    const int lowByte = level & 255;
    return lowByte == 0 ? 1 : lowByte;
}

int exitStatusFor(const DoorSession& session) {
    switch (session.outcome) {
        case CheckOutcome::passed: return 0;
        case CheckOutcome::refused: return session.refusedStatus;
        case CheckOutcome::undecided: break;
    }
    return 1;
}

void endDoor(DoorSession& session) {
    session.platform.console.present();
    throw DoorEnded{exitStatusFor(session)};
}

void endDoorWithStatus(DoorSession& session, int code) {
    session.platform.console.present();
    throw DoorEnded{refusedStatusFor(code)};
}

void endWithClosingLine(DoorSession& session, CloseOrder order) {
    session.lineCount = 1;
    session.outText.clear();
    emitLine(session);
    session.outText = closingLine;
    emitBrightWhite(session);
    emitLine(session);
    closeKeepingLine(session, order);
    endDoor(session);
}

// Sets no text of its own: session.outText reaches the emit calls as it stands.
void passedEnding(DoorSession& session) {
    session.lineCount = 1;
    emitLine(session);
    emitBrightWhite(session);
    emitLine(session);
    closeKeepingLine(session, CloseOrder::closeFirst);
    endDoor(session);
}

void deniedEnding(DoorSession& session) {
    closeKeepingLine(session, CloseOrder::snapshotFirst);
    endDoorWithStatus(session, toInteger32(numberFromText(dropLine(session, 15))));
}

}  // namespace tarquell
