/*
 * Checks the bytes renderChanges produces by playing them into a small terminal model and
 * comparing the result with the ScreenModel they were made from. Most tests build a previous
 * screen, change a copy, draw the previous one in full (null as the old screen) and then apply the
 * difference to the same terminal, so the second step succeeds only if the difference builds
 * correctly on the first. Other tests compare exact bytes or sizes, to keep small changes short.
 * The viewport tests repeat the two steps on terminals smaller and larger than the screen.
 */
#include "src/platform/console/render.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/console/cp437.hpp"

namespace tarquell {
namespace {

using namespace std::string_literals;

// A terminal that knows only the sequences the renderer may send: CUP,
// SGR 0 and 0;fg;bg, ED 2, ?25h/l and UTF-8 text. Anything else fails the
// test, and so does a position outside the terminal or a glyph past its
// last column (the real one would wrap). Each apply() starts with the
// colour and the cursor position unknown, since the renderer cannot know
// them either.
class TinyTerminal {
public:
    // Negative, so it matches no PC colour and no position, which count from 1. A glyph drawn
    // before a colour is chosen stores this value and fails the later comparison.
    static constexpr int unknown = -1;
    // Kept apart from unknown and from black, so that blanks beyond the screen can be required to
    // have the terminal's own colours.
    static constexpr int terminalDefault = -2;  // colours after ESC [ 0 m

    // A cell the renderer forgets keeps these values, and the comparison reports it, because no
    // test screen holds a # in 13 on 6.
    struct Glyph {
        std::string text = "#";  // what the terminal showed before the door
        int foreground = 13;
        int background = 6;
    };

    explicit TinyTerminal(int rows = 25, int columns = 80)
        : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

    // Cells and cursor visibility carry over from one call to the next, which is what lets a
    // difference be applied on top of a full draw.
    void apply(std::string_view bytes) {
        if (bytes.empty()) return;  // the real terminal stays as it was, cursor included
        foreground_ = background_ = unknown;
        row_ = column_ = unknown;
        std::size_t i = 0;
        // Both handlers return an index beyond the one they were given, even after a failure, so
        // the loop always ends.
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                i = control(bytes, i);
            } else {
                i = glyph(bytes, i);
            }
        }
    }

    const Glyph& at(int row, int column) const { return cells_[index(row, column)]; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int row() const { return row_; }
    int column() const { return column_; }
    std::optional<bool> cursorVisible() const { return cursorVisible_; }

private:
    // Handles one sequence and returns the index after its final byte. For ESC [ 3 ; 5 H at index
    // 0 the scan stops at 5, the parameters are "3;5" and the result is 6.
    std::size_t control(std::string_view bytes, std::size_t start) {
        if (start + 1 >= bytes.size() || bytes[start + 1] != '[') {
            ADD_FAILURE() << "not a CSI sequence at " << start;
            return bytes.size();
        }
        std::size_t end = start + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' ||
                                      bytes[end] == '?'))
            ++end;
        // A sequence has to be complete within one apply(), as no half-read state is kept between
        // calls.
        if (end == bytes.size()) {
            ADD_FAILURE() << "cut-off sequence at " << start;
            return end;
        }
        const std::string parameters(bytes.substr(start + 2, end - start - 2));
        const std::vector<int> numbers = numbersOf(parameters);
        switch (bytes[end]) {
        case 'H':
            if (parameters.empty()) {
                row_ = column_ = 1;
            } else if (numbers.size() == 2 && numbers[0] >= 1 && numbers[0] <= rows_ && numbers[1] >= 1 &&
                       numbers[1] <= columns_) {
                row_ = numbers[0];
                column_ = numbers[1];
            } else {
                ADD_FAILURE() << "bad cursor position " << parameters;
            }
            break;
        case 'K':  // from the cursor to the end of its row, in the current colours
        case 'J':  // from the cursor to the end of the screen
            // Only the forms without parameters are accepted, so ESC [ 2 J fails here.
            EXPECT_EQ(parameters, "");
            // Row and column become known together, so testing the row is enough.
            if (row_ == unknown) {
                ADD_FAILURE() << "erase at an unknown position";
            } else {
                // One past the last cell to erase. On 80 columns, K in row 2 gives 159 + 1 = 160,
                // the first cell of row 3, which stays untouched.
                const std::size_t last = bytes[end] == 'K' ? index(row_, columns_) + 1 : cells_.size();
                std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, column_)),
                          cells_.begin() + static_cast<std::ptrdiff_t>(last), Glyph{" ", foreground_, background_});
            }
            break;
        case 'm':
            selectColours(parameters, numbers);
            break;
        case 'h':
        case 'l':
            EXPECT_EQ(parameters, "?25");
            cursorVisible_ = bytes[end] == 'h';
            break;
        default:
            ADD_FAILURE() << "unexpected sequence final " << bytes[end];
        }
        return end + 1;
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function:
    // the old colours stay and apply() goes on with the next byte.
    void selectColours(const std::string& parameters, const std::vector<int>& numbers) {
        // PC colour number of each ANSI colour.
        static constexpr std::array<int, 8> pcColour = {0, 4, 2, 6, 1, 5, 3, 7};
        if (parameters == "0") {
            foreground_ = background_ = terminalDefault;
            return;
        }
        // The leading 0 is required in each colour sequence, so no attribute from an earlier one
        // can linger.
        ASSERT_EQ(numbers.size(), 3u) << parameters;
        ASSERT_EQ(numbers[0], 0) << parameters;
        const int fg = numbers[1];
        const int bg = numbers[2];
        ASSERT_TRUE((fg >= 30 && fg <= 37) || (fg >= 90 && fg <= 97)) << parameters;
        ASSERT_TRUE(bg >= 40 && bg <= 47) << parameters;
        // Codes from 90 up are the bright half, PC colours 8 to 15. For example 93 becomes 8 +
        // pcColour[3] = 14, and background 44 becomes pcColour[4] = 1.
        foreground_ = fg < 90 ? pcColour[fg - 30] : 8 + pcColour[fg - 90];
        background_ = pcColour[bg - 40];
    }

    std::size_t glyph(std::string_view bytes, std::size_t start) {
        const auto lead = static_cast<unsigned char>(bytes[start]);
        // The screens contain bytes such as 0x01, 0x00 and 0x7F as characters. They have to arrive
        // as printable glyphs, since a real terminal would act on the raw byte.
        if (lead < 0x20 || lead == 0x7F) {
            ADD_FAILURE() << "control byte " << int(lead) << " at " << start;
            return start + 1;
        }
        // The lead byte gives the length of a UTF-8 character: 0xE2, which starts the box-drawing
        // characters, gives 3. Whatever its length, a glyph takes one column.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (row_ == unknown || column_ > columns_) {
            ADD_FAILURE() << "glyph written at an unknown position or past the last column, at byte " << start;
        } else {
            cells_[index(row_, column_)] =
                Glyph{std::string(bytes.substr(start, length)), foreground_, background_};
            // After a glyph in the last column this stands at columns_ + 1. That is allowed, and
            // only a further glyph without a new position fails.
            ++column_;
        }
        return start + length;
    }

    // Splits at semicolons: "0;93;44" gives 0, 93 and 44. Private parameters such as "?25" give an
    // empty list and are compared as text by the caller. An empty number, as in "3;", makes stoi
    // throw.
    static std::vector<int> numbersOf(const std::string& parameters) {
        std::vector<int> numbers;
        if (parameters.empty() || parameters[0] == '?') return numbers;
        std::size_t at = 0;
        while (at <= parameters.size()) {
            // The last number has no semicolon after it, so npos is cut down to the length. The
            // next start is then one past the length and ends the loop.
            const std::size_t end = std::min(parameters.find(';', at), parameters.size());
            numbers.push_back(std::stoi(parameters.substr(at, end - at)));
            at = end + 1;
        }
        return numbers;
    }

    // Rows and columns count from 1, so row 2, column 1 of an 80-column terminal is cell 80. There
    // is no range check here; positions are checked where a sequence sets them.
    std::size_t index(int row, int column) const { return static_cast<std::size_t>((row - 1) * columns_ + column - 1); }

    int rows_;
    int columns_;
    std::vector<Glyph> cells_;
    int row_ = unknown;
    int column_ = unknown;
    int foreground_ = unknown;
    int background_ = unknown;
    // Empty until a ?25h or ?25l arrives. The checks compare it with a filled optional, so a full
    // draw must state the visibility even when the cursor is simply visible.
    std::optional<bool> cursorVisible_;
};

// Needs a terminal of at least 25 by 80, because at() does not check its arguments. The cursor is
// compared too, so the bytes have to end with it in the right place.
void expectShows(const TinyTerminal& terminal, const ScreenModel& screen) {
    int wrongCells = 0;
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        for (int column = 1; column <= ScreenModel::columns; ++column) {
            const Cell& cell = screen.cell(row, column);
            const TinyTerminal::Glyph& shown = terminal.at(row, column);
            if (shown.text != cp437ToUtf8(cell.character) || shown.foreground != cell.foreground ||
                shown.background != cell.background) {
                // Every wrong cell is counted but only the first five are described, which keeps a
                // wholly wrong screen from flooding the log.
                if (++wrongCells <= 5) {
                    ADD_FAILURE() << "cell " << row << "," << column << " shows '" << shown.text << "' "
                                  << shown.foreground << "/" << shown.background << ", expected byte "
                                  << int(cell.character) << " " << int(cell.foreground) << "/"
                                  << int(cell.background);
                }
            }
        }
    }
    EXPECT_EQ(wrongCells, 0);
    EXPECT_EQ(terminal.row(), screen.cursorRow());
    EXPECT_EQ(terminal.column(), screen.cursorColumn());
    EXPECT_EQ(terminal.cursorVisible(), std::optional<bool>(screen.cursorVisible()));
}

// A screen with text in several colours, the cursor somewhere inside.
ScreenModel colouredScreen() {
    ScreenModel screen;
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        screen.moveCursor(row, 1);
        // Rows 1 to 7 and 16 to 23 get text in their own background colour, row 1 being 1 on 1.
        // The comparison still wants the characters, so the renderer cannot pass such cells off as
        // blanks.
        screen.setColour(row % 16, row % 8);
        screen.write("Line " + std::to_string(row) + " of the sysop's screen");
    }
    screen.moveCursor(12, 34);
    return screen;
}

ScreenModel boxedScreen() {
    ScreenModel screen;
    screen.setColour(11, 1);
    screen.moveCursor(5, 10);
    screen.write("\xc9\xcd\xcd\xcd\xcd\xbb");
    screen.moveCursor(6, 10);
    screen.write("\xba\xb0\xb1\xb2\xdb\xba");
    screen.moveCursor(7, 10);
    screen.write("\xc8\xcd\xcd\xcd\xcd\xbc");
    screen.setColour(15, 4);
    screen.moveCursor(25, 1);
    // The s suffix keeps the length, as a plain literal would end at the \x00 inside. Ten
    // characters and 70 line pieces fill the 80 columns exactly.
    screen.write("\x01 \xae\xaf \xe1\xfe\xff\x00\x7f"s + std::string(70, '\xc4'));  // to the last column
    return screen;
}

// Leaves the cursor after the text and the pen in the new colours. A test that wants no cursor
// movement in the output has to move it back.
void draw(ScreenModel& screen, int row, int column, int foreground, int background, std::string_view text) {
    screen.moveCursor(row, column);
    screen.setColour(foreground, background);
    screen.write(text);
}

// previous builds a new screen on each call and change edits a copy of it, so cases cannot affect
// one another.
struct Change {
    std::string name;
    std::function<ScreenModel()> previous;
    std::function<void(ScreenModel&)> change;
};

TEST(Render, ChangedScreensAreShownExactly) {
    const std::vector<Change> changes = {
        {"one cell", colouredScreen, [](ScreenModel& s) {
             s.moveCursor(3, 5);
             s.write("X");
         }},
        {"colours only", colouredScreen,
         [](ScreenModel& s) {
             // The same characters that row 2 already holds, so only colours differ and a
             // comparison of text alone would miss the change.
             s.moveCursor(2, 1);
             s.setColour(14, 4);
             s.write("Line 2");
             s.setColour(8, 7);
             s.write(" of");
         }},
        {"box characters", [] { return ScreenModel(); }, [](ScreenModel& s) { s = boxedScreen(); }},
        {"scrolled region", colouredScreen,
         [](ScreenModel& s) {
             // Starting on the region's bottom row, each line end scrolls rows 4 to 20, while the
             // rows outside must stay as they are.
             s.setScrollRegion(4, 20);
             s.setColour(2, 0);
             s.moveCursor(20, 1);
             for (int i = 0; i < 3; ++i) {
                 s.lineEnd();
                 s.write("new line " + std::to_string(i));
             }
         }},
        {"cleared region", boxedScreen, [](ScreenModel& s) {
             s.setScrollRegion(5, 6);
             s.clearRegion();
         }},
        {"cursor moved and hidden", colouredScreen,
         [](ScreenModel& s) {
             s.moveCursor(25, 80);
             s.showCursor(false);
         }},
        {"wrap pending in the last column", [] { return ScreenModel(); },
         [](ScreenModel& s) {
             // Five characters from column 76 end exactly in column 80, where a real terminal
             // holds back its wrap until the next glyph.
             s.moveCursor(9, 76);
             s.write("edge!");
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const ScreenModel previous = c.previous();
        ScreenModel next = previous;
        c.change(next);
        TinyTerminal terminal;
        terminal.apply(renderChanges(nullptr, previous));
        expectShows(terminal, previous);
        terminal.apply(renderChanges(&previous, next));
        expectShows(terminal, next);
    }
}

// Never ESC [ 2 J: many terminals copy the erased screen into their
// scrollback, once more at every resize.
TEST(Render, FullRedrawDrawsEveryCellOverTheOldOutputWithoutErasingTheDisplay) {
    for (const ScreenModel& screen : {ScreenModel(), colouredScreen(), boxedScreen()}) {
        const std::string bytes = renderChanges(nullptr, screen);
        // ESC [ 0 m is four bytes and ESC [ H three, together the seven compared here.
        EXPECT_EQ(bytes.substr(0, 7), "\x1b[0m\x1b[H");
        EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
        TinyTerminal terminal;  // filled with someone else's output
        terminal.apply(bytes);
        expectShows(terminal, screen);
    }
}

TEST(Render, UnchangedScreenRendersNothing) {
    for (const ScreenModel& screen : {ScreenModel(), colouredScreen(), boxedScreen()}) {
        ScreenModel same = screen;
        same.setColour(3, 3);  // the pen and the region are not on the terminal
        same.setScrollRegion(2, 9);
        // Unlike the pen and the region, the cursor does show on the terminal, so it has to be
        // back in place for the output to be empty.
        same.moveCursor(screen.cursorRow(), screen.cursorColumn());
        EXPECT_EQ(renderChanges(&screen, same), "");
    }
}

TEST(Render, SmallChangesGiveShortOutput) {
    struct Case {
        std::string name;
        std::function<void(ScreenModel&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one bright cell",
         [](ScreenModel& s) {
             // The expected bytes end with a second position, because drawing the A leaves the
             // terminal's cursor in column 6. The cases that leave the cursor right after their
             // text need no such move.
             draw(s, 3, 5, 14, 1, "A");
             s.moveCursor(1, 1);
         },
         "\x1b[3;5H\x1b[0;93;44mA\x1b[1;1H"},
        {"a run in one colour", [](ScreenModel& s) { draw(s, 2, 1, 7, 0, "Hi"); }, "\x1b[2;1H\x1b[0;37;40mHi"},
        {"PC and ANSI colour order",
         [](ScreenModel& s) {
             // The two numberings swap these colours: PC 3 is ANSI 6 and PC 6 is ANSI 3, hence 36
             // and 43.
             draw(s, 1, 1, 3, 6, "c");
             s.moveCursor(1, 1);
         },
         "\x1b[1;1H\x1b[0;36;43mc\x1b[1;1H"},
        {"colour changes inside a run",
         [](ScreenModel& s) {
             // The cells are neighbours, so the second needs a new colour but no new position.
             draw(s, 1, 1, 7, 0, "a");
             draw(s, 1, 2, 4, 2, "b");
         },
         "\x1b[1;1H\x1b[0;37;40ma\x1b[0;31;42mb"},
        {"cursor only", [](ScreenModel& s) { s.moveCursor(10, 20); }, "\x1b[10;20H"},
        {"cursor hidden", [](ScreenModel& s) { s.showCursor(false); }, "\x1b[?25l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenModel previous;
        ScreenModel next;
        c.change(next);
        EXPECT_EQ(renderChanges(&previous, next), c.expected);
    }

    const ScreenModel previous = colouredScreen();
    ScreenModel next = previous;
    next.moveCursor(7, 40);
    next.write("*");
    next.moveCursor(previous.cursorRow(), previous.cursorColumn());
    // One cell takes a position, a colour, the character and the move back: 7 + 10 + 1 + 8 = 26
    // bytes.
    EXPECT_LT(renderChanges(&previous, next).size(), 40u);
    // A full draw sends at least one byte for each of the 25 * 80 = 2000 cells, and its sequences
    // come on top.
    EXPECT_GT(renderChanges(nullptr, next).size(), 2000u);
}

// What a terminal of the viewport's size must show of `screen`: its bottom
// rows that fit, cut at the right edge, at the top left; blanks beyond.
void expectShowsThrough(const TinyTerminal& terminal, const ScreenModel& screen, Viewport viewport) {
    const int shownRows = std::min(viewport.rows, ScreenModel::rows);
    const int shownColumns = std::min(viewport.columns, ScreenModel::columns);
    // The first screen row that is visible. With 20 rows it is 25 - 20 + 1 = 6, so terminal row 1
    // shows screen row 6; with 50 rows it is 1.
    const int firstRow = ScreenModel::rows - shownRows + 1;
    int wrongCells = 0;
    for (int row = 1; row <= terminal.rows(); ++row) {
        for (int column = 1; column <= terminal.columns(); ++column) {
            // Beyond the screen a larger terminal must show blanks in its default colours, so
            // whatever stood there before has to be erased.
            TinyTerminal::Glyph expected{" ", TinyTerminal::terminalDefault, TinyTerminal::terminalDefault};
            if (row <= shownRows && column <= shownColumns) {
                const Cell& cell = screen.cell(firstRow + row - 1, column);
                expected = TinyTerminal::Glyph{std::string(cp437ToUtf8(cell.character)), cell.foreground, cell.background};
            }
            const TinyTerminal::Glyph& shown = terminal.at(row, column);
            if (shown.text != expected.text || shown.foreground != expected.foreground ||
                shown.background != expected.background) {
                if (++wrongCells <= 5) {
                    ADD_FAILURE() << "terminal cell " << row << "," << column << " shows '" << shown.text << "' "
                                  << shown.foreground << "/" << shown.background << ", expected '" << expected.text
                                  << "' " << expected.foreground << "/" << expected.background;
                }
            }
        }
    }
    EXPECT_EQ(wrongCells, 0);
    // No test against the bottom or left edge is needed, since the last rows and first columns are
    // always the ones shown.
    const bool cursorInside = screen.cursorRow() >= firstRow && screen.cursorColumn() <= shownColumns;
    if (cursorInside && screen.cursorVisible()) {  // where a hidden cursor stands does not matter
        EXPECT_EQ(terminal.row(), screen.cursorRow() - firstRow + 1);
        EXPECT_EQ(terminal.column(), screen.cursorColumn());
    }
    // A cursor outside the visible part must be hidden even if the screen has it visible. Row 12
    // seen through 10 rows is such a case, as the first visible row is 16.
    EXPECT_EQ(terminal.cursorVisible(), std::optional<bool>(cursorInside && screen.cursorVisible()));
}

TEST(Render, TerminalOfAnySizeShowsTheBottomRowsThatFitAndNeverWraps) {
    struct Size {
        std::string name;
        Viewport viewport;
    };
    const std::vector<Size> sizes = {
        {"exact", {25, 80}},          {"smaller both ways", {20, 60}}, {"shorter", {10, 80}},
        {"narrower", {25, 41}},       {"status bar only", {2, 80}},    {"two rows, ten columns", {2, 10}},
        {"larger", {50, 132}},        {"taller, narrower", {40, 70}},
    };
    // The 51 Z's run from column 30 to 80, so they cross the right edge of the viewports 41, 60
    // and 70 columns wide.
    const std::vector<Change> changes = {
        {"text across the right edge", boxedScreen, [](ScreenModel& s) { draw(s, 24, 30, 14, 1, std::string(51, 'Z')); }},
        {"scrolled region", colouredScreen,
         [](ScreenModel& s) {
             s.setScrollRegion(1, 23);
             s.moveCursor(23, 1);
             s.lineEnd();
             s.write("new last line");
         }},
        {"cursor to a top row", colouredScreen, [](ScreenModel& s) { s.moveCursor(1, 1); }},
        {"cursor to the bottom-right cell", colouredScreen, [](ScreenModel& s) { s.moveCursor(25, 80); }},
        {"cursor hidden", colouredScreen, [](ScreenModel& s) { s.showCursor(false); }},
    };
    for (const Size& size : sizes) {
        for (const Change& c : changes) {
            SCOPED_TRACE(size.name + ", " + c.name);
            const ScreenModel previous = c.previous();
            ScreenModel next = previous;
            c.change(next);
            // Exactly as large as the viewport, so a position outside it or a glyph past its edge
            // fails while the bytes are applied.
            TinyTerminal terminal(size.viewport.rows, size.viewport.columns);
            terminal.apply(renderChanges(nullptr, previous, size.viewport));
            expectShowsThrough(terminal, previous, size.viewport);
            terminal.apply(renderChanges(&previous, next, size.viewport));
            expectShowsThrough(terminal, next, size.viewport);
        }
    }
}

TEST(Render, ChangesOutsideTheViewportDrawNothing) {
    const ScreenModel previous = colouredScreen();  // cursor at row 12, column 34
    ScreenModel next = previous;
    draw(next, 3, 1, 4, 0, "hidden row");
    draw(next, 20, 75, 4, 0, "cut");
    next.moveCursor(12, 34);
    // This viewport shows rows 6 to 25 and columns 1 to 70. Row 3 lies above it and "cut", in
    // columns 75 to 77, to its right.
    EXPECT_EQ(renderChanges(&previous, next, {20, 70}), "");
    // At full size the same edits do produce output, which proves that the empty result comes from
    // the viewport and not from equal screens.
    EXPECT_NE(renderChanges(&previous, next, {25, 80}), "");
}

}  // namespace
}  // namespace tarquell
