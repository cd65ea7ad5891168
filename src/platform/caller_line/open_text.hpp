#pragma once
// The open text of the caller's line, read the way the PC BASIC serial
// device reads it:
//
//   COMn:[speed][,parity][,data bits][,stop bits][,option]...
//
// n is 1 or more (1 to 4 are serial ports; from 5 up, unless the
// environment names a device for it, the descriptor n that the door
// inherited). "FDn:" is always the inherited descriptor n. "COM0:STDIO"
// (whatever follows it) puts the caller on the standard input and output.
// An empty field takes its default: 300 bits per second, even parity, 7
// data bits, 1 stop bit. The handshake and mode options (RS, CS[n], DS[n],
// CD[n], LF, PE, OP[n], ASC, BIN, RB[n], TB[n], any letter case) are accepted
// and ignored: the door tests CTS and DCD itself and never asks the device to.
//
// The speed may be any run of digits, 0 included: a pseudo-terminal or a
// connection that the BBS handed down only shows it, and only a port that
// sets it asks whether it lies from lowestSpeed to highestSpeed.
//
// Failures, each with the text and the field in the detail: DoorError 64
// when the text does not name a port (the name is exact: upper case, with
// its colon, no leading zeros); DoorError 5 for a field that does not read
// (a speed that is not all digits, parity other than N E O S M, data bits
// outside 5-8, stop bits other than 1 or 2, an unknown or empty option).

#include <termios.h>

#include <optional>
#include <string_view>

namespace tarquell {

struct OpenSettings {
    int port = 0;  // n of "COMn:" or "FDn:"; 0 for "COM0:STDIO"
    bool standardStreams = false;
    long speed = 300;  // bits per second
    char parity = 'E';  // 'N', 'E', 'O', 'S' (space) or 'M' (mark), upper case
    int dataBits = 7;
    int stopBits = 1;
    bool descriptorNamed = false;  // "FDn:"
};

inline constexpr long lowestSpeed = 50;
inline constexpr long highestSpeed = 4000000;
// Where a longer speed field stops counting: far past any rate.
inline constexpr long largestSpeedValue = 999999999;

OpenSettings parseOpenText(std::string_view text);

// The termios constant (B50 ... B4000000) for a speed, or none when termios
// has no constant for it (such a speed needs the custom-speed path).
std::optional<speed_t> termiosSpeed(long bitsPerSecond);

}  // namespace tarquell
