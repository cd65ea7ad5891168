#pragma once
// The console socket's protocol, between a running door and the programs
// that attach to it (tarquell --attach, tarquell --list). No I/O here.
//
// Every message is a frame: one byte naming its kind, its payload's length
// in two bytes (high byte first), then the payload. Numbers in payloads are
// high byte first too; a text is one byte of length and its bytes.
//
// Viewer to door, these two kinds and nothing else:
//   KEYS   'K'  1 to 64 bytes, as the viewer's terminal sent them; the door's
//               key decoder reads them as whole key presses (a sequence cut
//               at the end of a message reads as Esc and its other bytes).
//   SIZE   'S'  4 bytes: the viewer's rows and columns, 16 bits each, 1 to
//               1000. The first SIZE makes the connection a viewer; each one
//               gets a whole redraw at that size.
// A frame of any other kind, a size out of range or a payload longer or
// shorter than its kind allows drops the viewer; the door goes on.
//
// Door to viewer:
//   NODE   'N'  first, at once on connecting: the NodeSummary below.
//   SCREEN 'C'  the screen's changes since the last SCREEN: 1 byte flags
//               (1: whole screen, draw it over whatever is shown), cursor
//               row, column and visibility (1 byte each), then runs of cells:
//               row, first column, count (1 byte each) and count cells of 3
//               bytes (code page 437 character, foreground 0-15, background
//               0-7). Only the cells of the viewer's size are sent: the
//               screen's bottom rows that fit, each cut at the right. Never
//               terminal bytes: the viewer draws the cells with its own
//               renderer.
//   END    'E'  the door has ended: exit status (1 byte), then the text of
//               its ending. The door closes the connection after it.
//   BUSY   'B'  a text saying why the door takes no viewer now (it has the
//               most it serves); the door closes the connection after it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/console/render.hpp"
#include "src/platform/console/screen_model.hpp"

namespace tarquell::viewer_protocol {

inline constexpr std::uint8_t keysKind = 'K';
inline constexpr std::uint8_t sizeKind = 'S';
inline constexpr std::uint8_t nodeKind = 'N';
inline constexpr std::uint8_t screenKind = 'C';
inline constexpr std::uint8_t endKind = 'E';
inline constexpr std::uint8_t busyKind = 'B';

inline constexpr std::size_t frameHeaderLength = 3;
inline constexpr std::size_t maxKeysLength = 64;
inline constexpr int maxSizeDimension = 1000;
inline constexpr int maxViewers = 16;

struct Frame {
    std::uint8_t kind = 0;
    std::string payload;
};

std::string frame(std::uint8_t kind, std::string_view payload);

// Whether a frame header may begin a viewer's message: KEYS of 1 to 64
// bytes, SIZE of 4. Seen before the payload arrives, so that no bad frame
// is ever buffered.
bool viewerFrameAllowed(std::uint8_t kind, std::size_t payloadLength);

// Takes the complete frames from the front of `pending` into `frames`.
// False when a header is refused by `allowed` (the connection is bad; what
// stays in `pending` is no longer meaningful).
using FrameRule = bool (*)(std::uint8_t kind, std::size_t payloadLength);
bool takeFrames(std::string& pending, FrameRule allowed, std::vector<Frame>& frames);

// SIZE: a viewer's terminal size, or none when out of range.
std::string encodeSize(Viewport size);
std::optional<Viewport> decodeSize(std::string_view payload);

// What --list shows of a door, sent as NODE.
struct NodeSummary {
    std::int32_t node = 0;
    std::int32_t processId = 0;
    std::string callerName;  // code page 437
    std::int32_t securityLevel = 0;
    std::int32_t minutesLeft = 0;
    std::string lineKind;  // "telnet socket", "serial device /dev/ttyS0", ...
    std::int32_t secondsInDoor = 0;
    std::int32_t viewers = 0;
    // The caller's character set ("cp437", "utf8", "auto: utf8" ...); "" from
    // a door that does not say. It travels inside the line kind's text, after
    // the kind padded with blanks to lineKindShown characters and a 0 byte:
    // a reader that knows no more than the line kind shows that many of its
    // characters, and so never shows it.
    std::string callerCharset;
    bool operator==(const NodeSummary&) const = default;
};
inline constexpr std::size_t lineKindShown = 27;
std::string encodeNodeSummary(const NodeSummary& summary);
std::optional<NodeSummary> decodeNodeSummary(std::string_view payload);

// SCREEN: the whole SCREEN frame that takes a viewer of size `viewport` from
// `previous` (none: unknown, a whole redraw) to `next`; "" when nothing it
// shows differs.
std::string encodeScreenChanges(const ScreenModel* previous, const ScreenModel& next, Viewport viewport);
// Applies a SCREEN payload to `mirror`; none when the payload is malformed
// (mirror then partly changed), else whether it was a whole screen.
std::optional<bool> applyScreenChanges(std::string_view payload, ScreenModel& mirror);

// END: the exit status and the ending's text.
struct Ending {
    int status = 0;
    std::string text;
};
std::string encodeEnding(const Ending& ending);
std::optional<Ending> decodeEnding(std::string_view payload);

// A text field: at most 255 bytes.
void appendText(std::string& out, std::string_view text);

}  // namespace tarquell::viewer_protocol
