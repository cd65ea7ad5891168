#pragma once
// The sysop's 80 x 25 text screen, held in memory.
//
// This is the truth that the door writes to and that tests read; the
// terminal console mirrors it to a real terminal. No I/O happens here.
// Rows and columns count from 1. Text is code page 437 bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarquell {

// Two bytes: the colours share one, as on the PC's text screen.
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t foreground : 4 = 7;  // 0..15
    std::uint8_t background : 4 = 0;  // 0..7 (only the low three bits are kept)
    bool operator==(const Cell&) const = default;
};

class ScreenModel {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    ScreenModel();

    // Colour of every following write; a background above 7 keeps its low three bits.
    void setColour(int foreground, int background);
    int foreground() const { return foreground_; }
    int background() const { return background_; }

    // Writes text at the cursor, no line end. Character 29 moves the cursor
    // one column left without writing, CR (13) is a line end, BEL (7) shows
    // nothing; every other byte is drawn as its glyph. A glyph written in
    // column 80 leaves the cursor there with the wrap pending: the next glyph
    // goes to column 1 of the next row (scrolling at the region's last row),
    // so a write that fills the bottom-right cell does not scroll.
    void write(std::string_view text);
    // Cursor to column 1 of the next row; on the last row of the scroll
    // region the region scrolls up one row instead.
    void lineEnd();
    // Writes blanks up to column n of the current row; when the cursor
    // already stands past n it first goes to the next row. n < 1 counts as 1.
    void advanceToColumn(int column);
    void moveCursor(int row, int column);
    void showCursor(bool visible) { cursorVisible_ = visible; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool cursorVisible() const { return cursorVisible_; }
    // Also moves the cursor to row top, column 1.
    void setScrollRegion(int top, int bottom);
    int scrollTop() const { return scrollTop_; }
    int scrollBottom() const { return scrollBottom_; }
    // Fills the scroll region with blanks in the current colours; cursor to
    // its first row, column 1.
    void clearRegion();

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    // Sets one cell as given, whatever its character (a copy of another
    // screen); the cursor stays.
    void putCell(int row, int column, const Cell& cell) { cells_[index(row, column)] = cell; }
    // The characters of one row, 80 bytes.
    std::string rowText(int row) const;
    // The characters of one row with trailing blanks removed.
    std::string trimmedRowText(int row) const;
    // The whole screen as text, one trimmed row per line ("\n" after each).
    std::string text() const;

    bool operator==(const ScreenModel&) const = default;

private:
    static int index(int row, int column) { return (row - 1) * columns + (column - 1); }
    void putGlyph(std::uint8_t character);
    void scrollUp();
    // A cell holding `character` in the current colours.
    Cell inCurrentColours(std::uint8_t character) const;

    std::array<Cell, rows * columns> cells_{};
    int foreground_ = 7;
    int background_ = 0;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool wrapPending_ = false;  // a glyph was written in column 80
    bool cursorVisible_ = true;
    int scrollTop_ = 1;
    int scrollBottom_ = rows;
};

}  // namespace tarquell
