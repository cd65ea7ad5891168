/*
 * Pins down how ScreenModel turns written bytes and cursor calls into a grid of 25 rows and 80
 * columns, both counted from 1. A glyph in column 80 leaves the cursor there with a wrap pending;
 * the next glyph carries out the line end first, and a cursor move cancels it. A line end on the
 * last row of the scroll region moves up the rows of that region alone. The scrolling and clearing
 * cases start from labelled rows, so that a shifted or damaged row shows by its text.
 */
#include "src/platform/console/screen_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarquell {
namespace {

using namespace std::string_literals;

// Every row reads "row N" so that moved or overwritten rows show.
ScreenModel labelledScreen() {
    ScreenModel screen;
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        screen.moveCursor(row, 1);
        // Each label is placed by a cursor move and not by a line end, so row 25 is filled without
        // scrolling. The cursor ends on row 25 in column 7, just after the label.
        screen.write("row " + std::to_string(row));
    }
    return screen;
}

void expectCursor(const ScreenModel& screen, int row, int column) {
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column);
}

// Exactly as wide as the screen, so writing it from column 1 leaves a wrap pending.
const std::string fullRow(80, '.');

struct WriteCase {
    std::string name;
    std::string text;
    std::string row1;
    std::string row2;
    int cursorRow;
    int cursorColumn;
};

TEST(ScreenModel, WriteDrawsGlyphsAndObeysItsControlBytes) {
    // The literal "\x1d\x1d" "A" is split because the A would otherwise be read as a further hex
    // digit, and the s suffix keeps the bytes after an embedded zero. In the last case the cursor
    // goes from 80 back to 79, Z replaces the dot there, and the cursor ends in column 80 with
    // nothing on row 2.
    const std::vector<WriteCase> cases = {
        {"cursor left, blank, cursor left", "AB\x1d \x1d", "A", "", 1, 2},
        {"cursor left stops at column 1", "\x1d\x1d" "A", "A", "", 1, 2},
        {"bell shows nothing", "A\aB", "AB", "", 1, 3},
        {"CR ends the line", "A\rB", "A", "B", 2, 2},
        {"other control bytes are glyphs", "\x01\n\x00\x1b"s, "\x01\n\x00\x1b"s, "", 1, 5},
        {"a full row waits in column 80", fullRow, fullRow, "", 1, 80},
        {"the next glyph wraps", fullRow + "x", fullRow, "x", 2, 2},
        {"CR after a full row ends it once", fullRow + "\rx", fullRow, "x", 2, 2},
        {"cursor left cancels the wrap", fullRow + "\x1dZ", fullRow.substr(0, 78) + "Z.", "", 1, 80},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel screen;
        screen.write(c.text);
        EXPECT_EQ(screen.trimmedRowText(1), c.row1);
        EXPECT_EQ(screen.trimmedRowText(2), c.row2);
        expectCursor(screen, c.cursorRow, c.cursorColumn);
    }
}

TEST(ScreenModel, CursorMovesClearAPendingWrap) {
    struct Case {
        std::string name;
        std::function<void(ScreenModel&)> move;
        int glyphColumn;  // where the next glyph lands on row 1
    };
    // Each move follows a full row. Were the wrap still pending, the x would land on row 2. The
    // first two leave the cursor in column 80, while setting or clearing the region sends it to
    // column 1.
    const std::vector<Case> cases = {
        {"moveCursor", [](ScreenModel& s) { s.moveCursor(1, 80); }, 80},
        {"advanceToColumn", [](ScreenModel& s) { s.advanceToColumn(80); }, 80},
        {"setScrollRegion", [](ScreenModel& s) { s.setScrollRegion(1, 25); }, 1},
        {"clearRegion", [](ScreenModel& s) { s.clearRegion(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel screen;
        screen.write(fullRow);
        c.move(screen);
        screen.write("x");
        EXPECT_EQ(screen.cell(1, c.glyphColumn).character, 'x');
        EXPECT_EQ(screen.trimmedRowText(2), "");
        // A glyph in column 80 does not advance the cursor; one in column 1 moves it to 2.
        expectCursor(screen, 1, c.glyphColumn == 80 ? 80 : c.glyphColumn + 1);
    }
}

TEST(ScreenModel, ScrollingKeepsRowsBelowTheRegion) {
    ScreenModel screen = labelledScreen();
    screen.setScrollRegion(1, 23);
    for (int line = 1; line <= 30; ++line) {
        screen.write("line " + std::to_string(line));
        screen.lineEnd();
    }
    EXPECT_EQ(screen.trimmedRowText(1), "line 9");
    EXPECT_EQ(screen.trimmedRowText(22), "line 30");
    EXPECT_EQ(screen.trimmedRowText(23), "");
    EXPECT_EQ(screen.trimmedRowText(24), "row 24");
    EXPECT_EQ(screen.trimmedRowText(25), "row 25");
    expectCursor(screen, 23, 1);
}

TEST(ScreenModel, WrappingOnTheRegionsLastRowScrollsTheRegion) {
    ScreenModel screen = labelledScreen();
    screen.setScrollRegion(3, 10);
    screen.moveCursor(10, 79);
    // The b fills column 80 of the region's last row, and that alone must not scroll; the c below
    // does.
    screen.write("ab");
    EXPECT_EQ(screen.trimmedRowText(3), "row 3");
    screen.write("c");
    EXPECT_EQ(screen.trimmedRowText(3), "row 4");
    // Offset 78 is column 79, where "ab" was written on row 10 before the scroll took it up to row
    // 9.
    EXPECT_EQ(screen.rowText(9).substr(78), "ab");
    EXPECT_EQ(screen.trimmedRowText(10), "c");
    EXPECT_EQ(screen.trimmedRowText(2), "row 2");
    EXPECT_EQ(screen.trimmedRowText(11), "row 11");
    expectCursor(screen, 10, 2);
}

TEST(ScreenModel, TheBottomRightCellDoesNotScrollUntilTheNextGlyph) {
    ScreenModel screen = labelledScreen();
    screen.moveCursor(25, 80);
    screen.write("X");
    EXPECT_EQ(screen.trimmedRowText(1), "row 1");
    EXPECT_EQ(screen.cell(25, 80).character, 'X');
    expectCursor(screen, 25, 80);

    // The region is still the whole screen, so this glyph scrolls all 25 rows and carries the X
    // from row 25 to row 24.
    screen.write("Y");
    EXPECT_EQ(screen.trimmedRowText(1), "row 2");
    EXPECT_EQ(screen.cell(24, 80).character, 'X');
    EXPECT_EQ(screen.trimmedRowText(25), "Y");
}

TEST(ScreenModel, LineEndOutsideTheRegionMovesDownWithoutScrolling) {
    struct Case {
        int top, bottom, fromRow, toRow;
    };
    // Below the region the cursor moves down until row 25, where it stays; above it, the cursor
    // simply moves down.
    const std::vector<Case> cases = {{1, 23, 24, 25}, {1, 23, 25, 25}, {5, 20, 2, 3}, {5, 20, 21, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.top << "-" << c.bottom << ", row " << c.fromRow);
        ScreenModel screen = labelledScreen();
        screen.setScrollRegion(c.top, c.bottom);
        screen.moveCursor(c.fromRow, 7);
        screen.lineEnd();
        expectCursor(screen, c.toRow, 1);
        // Comparing the whole text shows that no row moved, inside the region or outside it.
        EXPECT_EQ(screen.text(), labelledScreen().text());
    }
}

TEST(ScreenModel, ScrolledInRowTakesTheCurrentColours) {
    ScreenModel screen = labelledScreen();
    screen.setScrollRegion(5, 10);
    screen.setColour(14, 1);
    screen.moveCursor(10, 1);
    screen.lineEnd();
    EXPECT_EQ(screen.trimmedRowText(9), "row 10");
    EXPECT_EQ(screen.trimmedRowText(10), "");
    // The new row is filled with blanks in the colours set at the time of the scroll, not in the
    // starting 7 on 0.
    for (int column : {1, 40, 80}) EXPECT_EQ(screen.cell(10, column), (Cell{' ', 14, 1}));
    EXPECT_EQ(screen.cell(11, 1), (Cell{'r', 7, 0}));
}

TEST(ScreenModel, ClearRegionClearsOnlyTheRegion) {
    ScreenModel screen = labelledScreen();
    screen.setScrollRegion(3, 5);
    screen.setColour(2, 4);
    screen.moveCursor(4, 9);
    screen.clearRegion();
    EXPECT_EQ(screen.trimmedRowText(2), "row 2");
    for (int row = 3; row <= 5; ++row) {
        EXPECT_EQ(screen.cell(row, 1), (Cell{' ', 2, 4}));
        EXPECT_EQ(screen.cell(row, 80), (Cell{' ', 2, 4}));
    }
    EXPECT_EQ(screen.trimmedRowText(6), "row 6");
    expectCursor(screen, 3, 1);
}

TEST(ScreenModel, AdvanceToColumnWritesBlanks) {
    struct Case {
        int fromColumn, target, row, column;
    };
    // A target left of the cursor is reached on the next row: from 65 to 60 gives row 2, column
    // 60. An equal target writes nothing, targets below 1 count as 1, and 100 counts as 80.
    const std::vector<Case> cases = {
        {65, 60, 2, 60}, {10, 20, 1, 20}, {20, 20, 1, 20}, {5, 0, 2, 1}, {5, -3, 2, 1}, {1, 100, 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.fromColumn << " to " << c.target);
        ScreenModel screen;
        screen.write(std::string(80, 'x'));
        screen.moveCursor(1, c.fromColumn);
        screen.setColour(3, 5);
        screen.advanceToColumn(c.target);
        expectCursor(screen, c.row, c.column);
        // Blanks start at the old cursor column on the same row, or at column 1 after a line end.
        // From 10 to 20 they cover columns 10 to 19, and the x in column 20 remains.
        const int firstBlank = c.row == 1 ? c.fromColumn : 1;
        for (int column = firstBlank; column < c.column; ++column) {
            ASSERT_EQ(screen.cell(c.row, column), (Cell{' ', 3, 5})) << "column " << column;
        }
        // After a line end, the rest of row 1 must not have been blanked, so its last x is still
        // there.
        EXPECT_EQ(screen.cell(1, c.row == 1 ? c.column : 80).character, 'x');
    }
}

TEST(ScreenModel, ColoursKeepTheirStoredRange) {
    ScreenModel screen;
    EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 7, 0}));
    screen.setColour(15, 15);
    screen.write("a");
    screen.setColour(12, 9);
    screen.write("b");
    // The foreground keeps values up to 15, but the background is reduced to 0 to 7: 15 is stored
    // as 7, and 9 as 1.
    EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 15, 7}));
    EXPECT_EQ(screen.cell(1, 2), (Cell{'b', 12, 1}));
    EXPECT_EQ(screen.background(), 1);
}

TEST(ScreenModel, PositionsAreClampedToTheScreen) {
    ScreenModel screen;
    screen.moveCursor(0, 0);
    expectCursor(screen, 1, 1);
    screen.moveCursor(30, 100);
    expectCursor(screen, 25, 80);

    screen.setScrollRegion(0, 30);
    EXPECT_EQ(screen.scrollTop(), 1);
    EXPECT_EQ(screen.scrollBottom(), 25);
    expectCursor(screen, 1, 1);
    // A bottom above the top is raised to it, which leaves a region of one row, with the cursor at
    // its start.
    screen.setScrollRegion(20, 10);
    EXPECT_EQ(screen.scrollTop(), 20);
    EXPECT_EQ(screen.scrollBottom(), 20);
    expectCursor(screen, 20, 1);
}

TEST(ScreenModel, TextListsTrimmedRows) {
    ScreenModel screen;
    screen.write("Hi  ");
    screen.moveCursor(3, 5);
    screen.write("x");
    EXPECT_EQ(screen.rowText(1), "Hi" + std::string(78, ' '));
    // Three rows with their line ends and 22 empty ones make up the 25. Blanks that were written
    // at a row's end are trimmed like untouched cells.
    EXPECT_EQ(screen.text(), "Hi\n\n    x\n" + std::string(22, '\n'));
}

}  // namespace
}  // namespace tarquell
