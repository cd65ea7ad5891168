#pragma once
// Start-up's choice of the caller's character set, with the one question
// that TARQUELL_CHARSET=auto asks the caller's terminal.

#include <optional>
#include <string>

namespace tarquell {

struct DoorSession;

// How long the probe waits for the terminal's cursor report. The terminals
// tried answer in well under 100 ms.
inline constexpr long long charsetProbeBoundMs = 500;

// Sets session.callerUtf8 by the setting once the caller's line is open;
// for auto it leaves it to the probe.
void chooseCallerCharset(DoorSession& session);

// For auto, before the first screen, on a caller's line with graphics: writes
// from column 1 one character whose UTF-8 bytes are all 0xA0 or above
// (U+2820), then the cursor position request. A report of column 2 is a
// UTF-8 terminal; any other column, or none within the bound, code page
// 437. The probe is then erased (CR, erase to end of line); its report never
// becomes a key, and whatever else the caller typed meanwhile is kept, in
// order, for the keys. Without graphics nothing is asked: code page 437.
void probeCallerCharset(DoorSession& session);

// The column of the first cursor position report (ESC [ row ; column R) in
// `received`, which loses the report; none while it holds no whole one.
std::optional<int> takeCursorReport(std::string& received);

}  // namespace tarquell
