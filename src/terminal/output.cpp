#include "src/terminal/output.hpp"

#include <array>
#include <utility>

#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/common/number_from_text.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/supervision/time_limit.hpp"
#include "src/terminal/caller_charset.hpp"
#include "src/terminal/pager.hpp"

namespace tarquell {

namespace {

struct ColourRoutine {
    int foreground;
    int background;
    int ansiEntry;
};

// Local colours and caller sequence of each colour routine, in table order.
// Red has no local colour of its own on the PC palette here: it uses 4 on 0.
constexpr ColourRoutine blue{1, 0, 0}, green{2, 0, 1}, cyan{3, 0, 2}, red{4, 0, 3}, magenta{5, 0, 4},
    brown{6, 0, 5}, lightGrey{7, 0, 6}, darkGrey{8, 0, 7}, brightBlue{9, 0, 8}, brightGreen{10, 0, 9},
    brightCyan{11, 0, 10}, whiteOnRed{15, 4, 11}, brightMagenta{13, 0, 12}, yellow{14, 0, 13},
    brightWhite{15, 0, 14};

constexpr std::array<std::string_view, 15> ansiSequences = {
    "[0;34;40m", "[0;32;40m", "[0;36;40m", "[0;31;40m", "[0;35;40m",
    "[0;33;40m", "[0;37;40m", "[1;30;40m", "[1;34;40m", "[1;32;40m",
    "[1;36;40m", "[0;1;41m",  "[1;35;40m", "[1;33;40m", "[1;37;40m",
};

ScreenModel& localScreen(DoorSession& session) { return session.platform.console.screen(); }

// The routines below print their own copies of outText and ansiPrefix: a
// hot key served inside one of their steps prints through the same members,
// and the caller must still get the text being written.
struct PendingText {
    std::string text;
    std::string prefix;
};

// Takes outText and ansiPrefix; ansiPrefix is empty from here on, as it is
// sent once.
PendingText takePendingText(DoorSession& session) {
    PendingText pending{session.outText, std::move(session.ansiPrefix)};
    session.ansiPrefix.clear();
    return pending;
}

// What the caller's line takes of the burst at once; those bytes leave the
// burst. A failing write loses the burst, as the bytes of a failed write are.
void writeWhatTheLineTakes(DoorSession& session) {
    try {
        const std::size_t taken = session.remoteChannel->writeSome(session.callerBurst);
        session.callerBurst.erase(0, taken);
        if (taken > 0) session.outputHeldSince = -1;
    } catch (const DoorError&) {
        session.callerBurst.clear();
        // Once the error trap reports, a line that fails again is given up
        // so that the report and the log still reach the sysop.
        if (!session.errorTrapped) throw;
        session.lineBroken = true;
    }
}

// A step boundary: the hot keys already noticed are served. While output
// for the caller is composed into a burst, the sysop's keyboard is looked
// at once, before the burst is written, rather than at every step; with no
// caller's line, at every step.
void serveHotKeysAtStep(DoorSession& session) {
    if (!callerLineOpen(session)) {
        pollAndServeHotKeys(session);
        return;
    }
    session.hotKeyLookOwed = true;
    serveHotKeys(session);
}

// The common tail of the colour routines; their step boundary comes before
// they set the colour (a handler may change the local colour).
void emitInline(DoorSession& session) {
    const PendingText pending = takePendingText(session);
    localScreen(session).write(pending.text);
    checkCarrier(session);
    sendToCaller(session, pending.prefix);
    sendToCaller(session, pending.text);
    session.outText.clear();
    session.ansiPrefix.clear();
}

// The pager's page length: 21 locally, drop-file line 21 minus 2 remotely,
// worked out afresh for every line.
double pageLength(const DoorSession& session) {
    if (session.localMode) return 21;
    return numberFromText(dropLine(session, 21)) - 2;
}

void emitInColour(DoorSession& session, const ColourRoutine& routine) {
    serveHotKeysAtStep(session);
    localScreen(session).setColour(routine.foreground, routine.background);
    session.ansiPrefix = session.ansiColors[routine.ansiEntry];
    emitInline(session);
}

}  // namespace

bool callerHasGraphics(const DoorSession& session) { return !session.ansiColors[0].empty(); }

bool callerLineOpen(const DoorSession& session) {
    return !session.localMode && session.remoteChannel != nullptr && !session.lineBroken;
}

bool writesMayWait(const DoorSession& session) {
    return !session.errorTrapped && !session.returningToBbs && !session.endingUnderway;
}

void sendToCaller(DoorSession& session, std::string_view bytes) {
    if (bytes.empty() || !callerLineOpen(session)) return;
    if (session.callerUtf8) {
        session.callerBurst += utf8ForCaller(session, bytes);
    } else {
        session.callerBurst += bytes;
    }
    if (session.callerBurst.size() >= burstLimit) sendBurst(session);
}

void sendBurst(DoorSession& session) {
    while (!session.callerBurst.empty()) {
        if (!callerLineOpen(session)) {
            session.callerBurst.clear();
            break;
        }
        // The keys pressed while the burst was composed are served before it goes.
        if (std::exchange(session.hotKeyLookOwed, false)) pollAndServeHotKeys(session);
        const bool mayWait = writesMayWait(session);
        if (mayWait) waitClearToSend(session);
        // The burst as it stands now: a hot key served here or in the wait
        // may have added to it, or sent it.
        if (session.callerBurst.empty() || !callerLineOpen(session)) continue;
        writeWhatTheLineTakes(session);
        if (session.callerBurst.empty()) break;
        // Once an ending has begun, what the line does not take at once is
        // dropped, so that the ending's own lines cannot hold it again.
        if (!mayWait) {
            session.callerBurst.clear();
            break;
        }
        waitForRoom(session);
    }
    session.outputHeldSince = -1;
}

void emitLine(DoorSession& session) {
    serveHotKeysAtStep(session);
    const PendingText pending = takePendingText(session);
    ScreenModel& screen = localScreen(session);
    const bool lineEnds = !session.noLineEnd;
    session.noLineEnd = false;
    screen.write(pending.text);
    if (lineEnds) {
        ++session.lineCount;
        screen.lineEnd();
    }
    if (callerLineOpen(session)) {
        sendToCaller(session, pending.prefix);
        sendToCaller(session, pending.text);
        if (lineEnds) {
            sendToCaller(session, session.crText);
            sendToCaller(session, session.lfText);
        }
        checkCarrier(session);
    }
    // The time checks see the text just printed, whatever a hot key did meanwhile.
    session.outText = pending.text;
    if (!session.insidePager && session.lineCount == pageLength(session)) morePrompt(session);
    checkTimeExpired(session);
    checkTimeWarning(session);
    session.outText.clear();
    session.noLineEnd = false;
}

void emitBlue(DoorSession& s) { emitInColour(s, blue); }
void emitGreen(DoorSession& s) { emitInColour(s, green); }
void emitCyan(DoorSession& s) { emitInColour(s, cyan); }
void emitRed(DoorSession& s) { emitInColour(s, red); }
void emitMagenta(DoorSession& s) { emitInColour(s, magenta); }
void emitBrown(DoorSession& s) { emitInColour(s, brown); }
void emitLightGrey(DoorSession& s) { emitInColour(s, lightGrey); }
void emitDarkGrey(DoorSession& s) { emitInColour(s, darkGrey); }
void emitBrightBlue(DoorSession& s) { emitInColour(s, brightBlue); }
void emitBrightGreen(DoorSession& s) { emitInColour(s, brightGreen); }
void emitBrightCyan(DoorSession& s) { emitInColour(s, brightCyan); }
void emitWhiteOnRed(DoorSession& s) { emitInColour(s, whiteOnRed); }
void emitBrightMagenta(DoorSession& s) { emitInColour(s, brightMagenta); }
void emitYellow(DoorSession& s) { emitInColour(s, yellow); }
void emitBrightWhite(DoorSession& s) { emitInColour(s, brightWhite); }

void buildAnsiColors(DoorSession& session) {
    for (std::size_t i = 0; i < ansiSequences.size(); ++i) {
        session.ansiColors[i].assign(1, '\x1b');
        session.ansiColors[i] += ansiSequences[i];
    }
}

void clearAnsiColors(DoorSession& session) {
    for (auto& entry : session.ansiColors) entry.clear();
}

}  // namespace tarquell
