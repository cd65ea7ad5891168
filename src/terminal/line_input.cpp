#include "src/terminal/line_input.hpp"

#include <algorithm>
#include <optional>

#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/line/line_checks.hpp"
#include "src/common/door_clock.hpp"
#include "src/common/number_from_text.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/caller_keys.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

constexpr std::size_t longestAnswer = 255;
constexpr std::string_view idleMinutes = "5";

// Backspace, BEL, and DEL, which terminal programs and telnet clients send
// for their Backspace key.
bool isRubOut(unsigned char code) { return code == 8 || code == 7 || code == 127; }

// The next key: queued type-ahead first, then the local keyboard, then the
// caller's line. "" when none is waiting.
std::string nextKey(DoorSession& session) {
    if (!session.typeAhead.empty()) {
        std::string key(1, session.typeAhead.front());
        session.typeAhead.erase(0, 1);
        return key;
    }
    checkCarrier(session);
    std::string key = session.platform.console.readKey();
    if (key.empty()) {
        if (const std::optional<char> typed = nextCallerCharacter(session)) key.assign(1, *typed);
    }
    return key;
}

[[noreturn]] void idleEnding(DoorSession& session) {
    session.endingUnderway = true;
    session.platform.console.reportToSysop("no input from the caller in " + session.idleMinutesText + " minutes");
    session.outText = "No input in " + session.idleMinutesText + " minutes!  Returning to BBS.";
    emitLine(session);
    closeKeepingLine(session, CloseOrder::closeFirst);
    endDoor(session);
}

// Queues what follows the first ";" as further answers, each ended by CR.
void queueTypeAhead(DoorSession& session) {
    const std::size_t separator = session.answer.find(';');
    if (separator == std::string::npos) return;
    session.typeAhead += session.answer.substr(separator + 1);
    session.answer.resize(separator);
    std::replace(session.typeAhead.begin(), session.typeAhead.end(), ';', '\r');
    session.typeAhead += '\r';
}

}  // namespace

void readLine(DoorSession& session) {
    session.noLineEnd = true;
    emitLine(session);
    // The prompt reaches the caller before its five minutes start.
    sendBurst(session);
    session.answer.clear();
    session.lineCount = 0;
    session.idleMinutesText = std::string(idleMinutes);
    session.idleDeadline = secondsSinceMidnight(session) + numberFromText(session.idleMinutesText) * 60;

    ScreenModel& screen = session.platform.console.screen();
    for (;;) {
        pollAndServeHotKeys(session);
        if (secondsSinceMidnight(session) > session.idleDeadline) idleEnding(session);
        const std::string key = nextKey(session);
        if (key.empty()) {
            // A hot key that came with this read is served at the next pass.
            if (!hotKeyPending(session)) waitForInput(session, session.idleDeadline);
            continue;
        }
        // One that came with a key is served before its echo.
        serveHotKeys(session);
        const auto code = static_cast<unsigned char>(key.front());
        if (key == session.crText) {
            session.noLineEnd = false;
            session.outText.clear();
            emitLine(session);
            break;
        }
        if (key.size() == 1 && isRubOut(code)) {
            if (!session.answer.empty()) {
                session.answer.pop_back();
                screen.write(session.bsLocal);
                sendWhenClear(session, session.bsRemote);
            }
            continue;
        }
        if (code < ' ' || key.size() != 1) continue;
        screen.write(key);
        sendWhenClear(session, key);
        if (session.answer.size() >= longestAnswer) continue;
        session.answer += key;
        session.outText = key;
        session.noLineEnd = true;
        checkCarrier(session);
    }
    queueTypeAhead(session);
    session.noLineEnd = false;
    session.outText.clear();
    session.ansiPrefix.clear();
}

}  // namespace tarquell
