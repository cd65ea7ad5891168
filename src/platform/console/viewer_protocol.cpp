/*
 * Turns screens, sizes, node summaries and endings into bytes for the console socket and back. The
 * encoders build payloads with appendNumber() and appendText(), and the decoders read the same
 * fields in the same order through PayloadReader, so a change to one side needs the same change in
 * its partner. encodeScreenChanges() returns a finished frame, while the other encoders return a
 * bare payload for frame() to wrap. On the receiving side takeFrames() cuts the stream into
 * frames, whose payloads then go to the decoders. No state is kept here: the caller owns the
 * receive buffer and the mirror screen.
 */
#include "src/platform/console/viewer_protocol.hpp"

#include <algorithm>

namespace tarquell::viewer_protocol {

namespace {

// Writes the lowest `bytes` bytes of the value, high byte first: 1000 in two bytes is 0x03 0xE8.
// Higher bits are dropped without notice, so 300 in one byte becomes 44; callers must pick a width
// that fits.
void appendNumber(std::string& out, std::int32_t value, int bytes) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((bits >> shift) & 0xff);
}

// Reads a payload front to back; any read past its end fails the whole.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view payload) : rest_(payload) {}
    // Only a four-byte number can come back negative, when its top bit is set; shorter ones are
    // zero or more. A number cut short consumes nothing.
    std::optional<std::int32_t> number(int bytes) {
        if (rest_.size() < static_cast<std::size_t>(bytes)) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<std::uint8_t>(rest_[i]);
        rest_.remove_prefix(static_cast<std::size_t>(bytes));
        return static_cast<std::int32_t>(value);
    }
    std::optional<std::string> text() {
        const auto length = number(1);
        if (!length || rest_.size() < static_cast<std::size_t>(*length)) return std::nullopt;
        std::string value(rest_.substr(0, static_cast<std::size_t>(*length)));
        rest_.remove_prefix(value.size());
        return value;
    }
    // Decoders of fixed layout use this to refuse trailing bytes; applyScreenChanges() uses it to
    // end its loop over the runs.
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// The part of the screen that a viewer of this size shows: its bottom rows
// that fit, each cut at the right (as the renderer shows it).
struct ShownPart {
    int firstRow;
    int lastColumn;
    // Clamping keeps both bounds inside the model for any viewport, and leaves at least one row
    // and one column. On a screen of 25 rows, a viewer of 10 would start at row 25 - 10 + 1 = 16,
    // and one of 40 rows at row 1.
    explicit ShownPart(Viewport viewport)
        : firstRow(ScreenModel::rows - std::clamp(viewport.rows, 1, ScreenModel::rows) + 1),
          lastColumn(std::clamp(viewport.columns, 1, ScreenModel::columns)) {}
};

constexpr std::uint8_t wholeScreenFlag = 1;

}  // namespace

// The payload must stay below 65536 bytes, or the two length bytes would not hold its size and the
// receiver would lose its place in the stream.
std::string frame(std::uint8_t kind, std::string_view payload) {
    std::string out;
    out += static_cast<char>(kind);
    appendNumber(out, static_cast<std::int32_t>(payload.size()), 2);
    out += payload;
    return out;
}

bool viewerFrameAllowed(std::uint8_t kind, std::size_t payloadLength) {
    if (kind == keysKind) return payloadLength >= 1 && payloadLength <= maxKeysLength;
    if (kind == sizeKind) return payloadLength == 4;
    return false;
}

// May be called after every read, with whatever has arrived. On false, frames taken before the
// refused header are already in `frames`, while `pending` still holds their bytes too.
bool takeFrames(std::string& pending, FrameRule allowed, std::vector<Frame>& frames) {
    std::size_t at = 0;
    while (pending.size() - at >= frameHeaderLength) {
        const auto kind = static_cast<std::uint8_t>(pending[at]);
        // The casts to unsigned matter where char is signed: 0x01 0x2C must give 300, not a
        // negative low byte.
        const std::size_t length = static_cast<std::uint8_t>(pending[at + 1]) << 8 | static_cast<std::uint8_t>(pending[at + 2]);
        if (!allowed(kind, length)) return false;
        // An unfinished frame stays in `pending` for the next call: a SIZE header with two of its
        // four bytes waits there as five bytes.
        if (pending.size() - at - frameHeaderLength < length) break;
        frames.push_back(Frame{kind, pending.substr(at + frameHeaderLength, length)});
        at += frameHeaderLength + length;
    }
    pending.erase(0, at);
    return true;
}

// Does not check the range; decodeSize() refuses a dimension outside 1 to maxSizeDimension.
std::string encodeSize(Viewport size) {
    std::string payload;
    appendNumber(payload, size.rows, 2);
    appendNumber(payload, size.columns, 2);
    return payload;
}

std::optional<Viewport> decodeSize(std::string_view payload) {
    PayloadReader reader(payload);
    const auto rows = reader.number(2);
    const auto columns = reader.number(2);
    // Together the three tests demand exactly four bytes: 0x00 0x19 0x00 0x50 is 25 rows by 80
    // columns.
    if (!rows || !columns || !reader.atEnd()) return std::nullopt;
    const auto inRange = [](int n) { return n >= 1 && n <= maxSizeDimension; };
    if (!inRange(*rows) || !inRange(*columns)) return std::nullopt;
    return Viewport{*rows, *columns};
}

void appendText(std::string& out, std::string_view text) {
    // The length goes out in one byte, so a longer text loses its end here rather than sending a
    // length that disagrees with its bytes.
    text = text.substr(0, 255);
    appendNumber(out, static_cast<std::int32_t>(text.size()), 1);
    out += text;
}

std::string encodeNodeSummary(const NodeSummary& summary) {
    std::string payload;
    appendNumber(payload, summary.node, 4);
    appendNumber(payload, summary.processId, 4);
    appendText(payload, summary.callerName);
    appendNumber(payload, summary.securityLevel, 4);
    appendNumber(payload, summary.minutesLeft, 4);
    std::string lineKind = summary.lineKind;
    if (!summary.callerCharset.empty()) {
        // "telnet socket" with "utf8" becomes 13 characters, 14 blanks, the 0 byte and 4
        // characters, 32 bytes in all. A kind already longer than lineKindShown is not cut; the 0
        // byte follows it directly.
        if (lineKind.size() < lineKindShown) lineKind.resize(lineKindShown, ' ');
        // Whole or not at all: a text is cut at 255 bytes.
        if (lineKind.size() + 1 + summary.callerCharset.size() <= 255) lineKind += '\0' + summary.callerCharset;
    }
    appendText(payload, lineKind);
    appendNumber(payload, summary.secondsInDoor, 4);
    appendNumber(payload, summary.viewers, 4);
    return payload;
}

std::optional<NodeSummary> decodeNodeSummary(std::string_view payload) {
    PayloadReader reader(payload);
    NodeSummary summary;
    const auto node = reader.number(4);
    const auto processId = reader.number(4);
    auto name = reader.text();
    const auto level = reader.number(4);
    const auto minutes = reader.number(4);
    auto lineKind = reader.text();
    const auto seconds = reader.number(4);
    const auto viewers = reader.number(4);
    // Reading goes on after a failed field, so a later one may hold bytes from the wrong place;
    // nothing is used until all have been tested.
    if (!viewers || !seconds || !lineKind || !minutes || !level || !name || !processId || !node || !reader.atEnd())
        return std::nullopt;
    std::string charset;
    bool lineKindHadCharset = false;
    // Blanks are trimmed only when a 0 byte is present, since only then are they padding. The
    // encoding is compared afterwards: a kind padded to 30 characters instead of 27, or a 0 byte
    // with no character set after it, is refused.
    if (const std::size_t split = lineKind->find('\0'); split != std::string::npos) {
        lineKindHadCharset = true;
        charset = lineKind->substr(split + 1);
        lineKind->resize(split);
        while (!lineKind->empty() && lineKind->back() == ' ') lineKind->pop_back();
    }
    NodeSummary decoded{*node,    *processId, std::move(*name), *level, *minutes, std::move(*lineKind),
                        *seconds, *viewers,   std::move(charset)};
    // The character set's one form only, so that every summary has one encoding.
    if (lineKindHadCharset && encodeNodeSummary(decoded) != payload) return std::nullopt;
    return decoded;
}

// Collects the differing cells of each shown row into runs, then puts flags and cursor in front.
// Rows, columns and counts must fit in one byte each.
std::string encodeScreenChanges(const ScreenModel* previous, const ScreenModel& next, Viewport viewport) {
    const ShownPart shown(viewport);
    std::string runs;
    for (int row = shown.firstRow; row <= ScreenModel::rows; ++row) {
        int column = 1;
        while (column <= shown.lastColumn) {
            // Without a previous screen every cell differs, so each shown row becomes a single run
            // up to lastColumn.
            const auto differs = [&](int c) { return previous == nullptr || previous->cell(row, c) != next.cell(row, c); };
            if (!differs(column)) {
                ++column;
                continue;
            }
            // The run grows to the last differing cell in a row: if columns 5 to 7 and 9 differ,
            // the runs are 5 with count 3 and 9 with count 1.
            int end = column;
            while (end + 1 <= shown.lastColumn && differs(end + 1)) ++end;
            appendNumber(runs, row, 1);
            appendNumber(runs, column, 1);
            appendNumber(runs, end - column + 1, 1);
            for (int c = column; c <= end; ++c) {
                const Cell& cell = next.cell(row, c);
                runs += static_cast<char>(cell.character);
                runs += static_cast<char>(cell.foreground);
                runs += static_cast<char>(cell.background);
            }
            column = end + 1;
        }
    }
    // The cursor is compared and sent in full-screen coordinates, even when it lies outside the
    // viewer's part.
    const bool cursorSame = previous != nullptr && previous->cursorRow() == next.cursorRow() &&
                            previous->cursorColumn() == next.cursorColumn() &&
                            previous->cursorVisible() == next.cursorVisible();
    // A whole redraw never ends here, because cursorSame is false without a previous screen.
    if (runs.empty() && cursorSame) return "";
    std::string payload;
    appendNumber(payload, previous == nullptr ? wholeScreenFlag : 0, 1);
    appendNumber(payload, next.cursorRow(), 1);
    appendNumber(payload, next.cursorColumn(), 1);
    appendNumber(payload, next.cursorVisible() ? 1 : 0, 1);
    return frame(screenKind, payload + runs);
}

// Cells are written as they are read, and the cursor only after every run has proved good. The
// whole-screen flag clears nothing in `mirror`: cells that no run names keep their old content.
// Callers must test for a value first, as a contained false is also a success.
std::optional<bool> applyScreenChanges(std::string_view payload, ScreenModel& mirror) {
    PayloadReader reader(payload);
    const auto flags = reader.number(1);
    const auto cursorRow = reader.number(1);
    const auto cursorColumn = reader.number(1);
    const auto cursorVisible = reader.number(1);
    if (!cursorVisible || !cursorColumn || !cursorRow || !flags) return std::nullopt;
    if (*cursorRow < 1 || *cursorRow > ScreenModel::rows || *cursorColumn < 1 || *cursorColumn > ScreenModel::columns)
        return std::nullopt;
    while (!reader.atEnd()) {
        const auto row = reader.number(1);
        const auto column = reader.number(1);
        const auto count = reader.number(1);
        if (!count || !column || !row) return std::nullopt;
        // The run's last column is checked before any of its cells is written: on 80 columns,
        // column 78 with count 3 ends at 80 and passes, count 4 does not.
        if (*row < 1 || *row > ScreenModel::rows || *column < 1 || *count < 1 ||
            *column + *count - 1 > ScreenModel::columns)
            return std::nullopt;
        for (int c = *column; c < *column + *count; ++c) {
            const auto character = reader.number(1);
            const auto foreground = reader.number(1);
            const auto background = reader.number(1);
            // Every byte is a valid character, but colours have a range: refusing others here
            // keeps them out of the mirror.
            if (!background || !foreground || !character || *foreground > 15 || *background > 7) return std::nullopt;
            mirror.putCell(*row, c, Cell{static_cast<std::uint8_t>(*character), static_cast<std::uint8_t>(*foreground),
                                         static_cast<std::uint8_t>(*background)});
        }
    }
    mirror.moveCursor(*cursorRow, *cursorColumn);
    mirror.showCursor(*cursorVisible != 0);
    // Only this bit is tested; other flag bits are ignored.
    return (*flags & wholeScreenFlag) != 0;
}

std::string encodeEnding(const Ending& ending) {
    std::string payload;
    // Only the low eight bits travel: a status of -1 is decoded as 255.
    appendNumber(payload, ending.status, 1);
    appendText(payload, ending.text);
    return payload;
}

std::optional<Ending> decodeEnding(std::string_view payload) {
    PayloadReader reader(payload);
    const auto status = reader.number(1);
    auto text = reader.text();
    if (!text || !status || !reader.atEnd()) return std::nullopt;
    return Ending{*status, std::move(*text)};
}

}  // namespace tarquell::viewer_protocol
