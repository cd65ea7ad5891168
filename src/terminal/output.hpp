#pragma once
// Output to both sides: the sysop's screen and, in remote mode, the caller.
//
// Callers fill session.outText and call emitLine (a whole line, or the
// continuation of the current one when noLineEnd is set) or one of the
// colour routines (sets the colour on both sides and prints outText without
// a line end). The local side is always written first; the caller's side
// gets the same bytes in the same order, in bursts.

#include <cstddef>
#include <string_view>

namespace tarquell {

struct DoorSession;

// The last line of the sysop's return key and of the error report
// (code page 437 174 and 175 around it).
inline constexpr std::string_view closingLine = "\xAE Closing the Door and Returning to BBS -- Please Wait \xAF";

// Prints outText as a line (CR LF to the caller), then runs the page test
// and the time checks; leaves outText empty and noLineEnd clear.
void emitLine(DoorSession& session);

void emitBlue(DoorSession& session);
void emitGreen(DoorSession& session);
void emitCyan(DoorSession& session);
void emitRed(DoorSession& session);
void emitMagenta(DoorSession& session);
void emitBrown(DoorSession& session);
void emitLightGrey(DoorSession& session);
void emitDarkGrey(DoorSession& session);
void emitBrightBlue(DoorSession& session);
void emitBrightGreen(DoorSession& session);
void emitBrightCyan(DoorSession& session);
void emitWhiteOnRed(DoorSession& session);
void emitBrightMagenta(DoorSession& session);
void emitYellow(DoorSession& session);
void emitBrightWhite(DoorSession& session);

// The caller's colour table: ESC sequences for graphics ("GR"), or empty ("NG").
void buildAnsiColors(DoorSession& session);
void clearAnsiColors(DoorSession& session);
// True when the colour table holds ANSI sequences: the caller has graphics.
bool callerHasGraphics(const DoorSession& session);

// True when writes go to the caller: remote mode with the channel open.
bool callerLineOpen(const DoorSession& session);
// False once the error trap, the sysop's return key or an ending started by
// a check has begun: from then on no write to the caller waits.
bool writesMayWait(const DoorSession& session);

// What the caller is sent is composed into one burst (callerBurst), which
// goes to the line as one write at every wait for input or keys, before the
// line closes, and whenever it reaches burstLimit bytes.
inline constexpr std::size_t burstLimit = 4096;
// Adds bytes to the burst, as UTF-8 for a UTF-8 caller (utf8ForCaller);
// nothing with no caller's line open.
void sendToCaller(DoorSession& session, std::string_view bytes);
// The same: the clear-to-send wait comes before the burst's write.
inline void sendWhenClear(DoorSession& session, std::string_view bytes) { sendToCaller(session, bytes); }
// Sends the burst: first waits for clear-to-send (where writes may wait),
// serving the sysop's hot keys, whose own output joins the burst in order.
void sendBurst(DoorSession& session);

}  // namespace tarquell
