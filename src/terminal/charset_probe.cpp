#include "src/terminal/charset_probe.hpp"

#include <string_view>

#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/terminal/caller_charset.hpp"
#include "src/terminal/caller_keys.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

// CR, U+2820 (E2 A0 A0: no 8-bit terminal takes one of its bytes for a
// control), the cursor position request.
constexpr std::string_view probe = "\r\xE2\xA0\xA0\x1b[6n";
constexpr std::string_view erasure = "\r\x1b[K";
constexpr int utf8Column = 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the digits at `at`, at most 4 of them.
std::size_t digitsAt(std::string_view text, std::size_t at) {
    std::size_t length = 0;
    while (at + length < text.size() && length < 5 && isDigit(text[at + length])) ++length;
    return length <= 4 ? length : 0;
}

bool terminalShowsUtf8(DoorSession& session) {
    sendToCaller(session, probe);
    const long long due = callerClockMilliseconds(session) + charsetProbeBoundMs;
    std::string received;
    std::optional<int> column;
    while (callerLineOpen(session)) {
        while (callerLineOpen(session) && session.remoteChannel->inputWaiting())
            received += static_cast<char>(session.remoteChannel->readCharacter());
        column = takeCursorReport(received);
        if (column) break;
        const long long now = callerClockMilliseconds(session);
        if (now >= due) break;
        checkCarrier(session);
        // The sysop's keys are taken (hot keys noted) but served later, at
        // the first screen's first step.
        session.platform.console.pollKeys();
        // The door's own waits count in whole seconds: this one needs the milliseconds.
        sendBurst(session);
        session.platform.console.present();
        session.platform.waiter.wait(session.remoteChannel->descriptor(), static_cast<int>(due - now));
    }
    session.callerPendingInput += received;
    sendToCaller(session, erasure);
    return column == utf8Column;
}

}  // namespace

std::optional<int> takeCursorReport(std::string& received) {
    for (std::size_t start = received.find("\x1b["); start != std::string::npos;
         start = received.find("\x1b[", start + 1)) {
        const std::size_t rowDigits = digitsAt(received, start + 2);
        const std::size_t separator = start + 2 + rowDigits;
        if (rowDigits == 0 || separator >= received.size() || received[separator] != ';') continue;
        const std::size_t columnDigits = digitsAt(received, separator + 1);
        const std::size_t final = separator + 1 + columnDigits;
        if (columnDigits == 0 || final >= received.size() || received[final] != 'R') continue;
        const int column = std::stoi(received.substr(separator + 1, columnDigits));
        received.erase(start, final + 1 - start);
        return column;
    }
    return std::nullopt;
}

void chooseCallerCharset(DoorSession& session) {
    noteVerbatimTexts(session);
    session.callerUtf8 = session.charsetSetting == CharsetSetting::utf8 && callerLineOpen(session);
    session.charsetSettled = session.charsetSetting != CharsetSetting::automatic;
}

void probeCallerCharset(DoorSession& session) {
    if (session.charsetSettled) return;
    session.callerUtf8 = callerLineOpen(session) && callerHasGraphics(session) && terminalShowsUtf8(session);
    session.charsetSettled = true;
}

}  // namespace tarquell
