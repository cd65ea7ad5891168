#include "src/platform/console/render.hpp"

#include <algorithm>
#include <array>

#include "src/platform/console/cp437.hpp"

namespace tarquell {

namespace {

// PC colour numbers 0..7 (black, blue, green, cyan, red, magenta, brown,
// light grey) in ANSI order.
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

std::string colourSequence(const Cell& cell) {
    const int foreground = cell.foreground < 8 ? 30 + ansiColour[cell.foreground]
                                               : 90 + ansiColour[cell.foreground & 7];
    const int background = 40 + ansiColour[cell.background & 7];
    return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

bool sameColours(const Cell& a, const Cell& b) {
    return a.foreground == b.foreground && a.background == b.background;
}

// Which part of the screen the terminal shows, and where.
struct ShownArea {
    int firstRow;     // the screen row on the terminal's first row
    int lastColumn;   // the screen's last column that fits
    explicit ShownArea(Viewport viewport)
        : firstRow(ScreenModel::rows - std::clamp(viewport.rows, 0, ScreenModel::rows) + 1),
          lastColumn(std::clamp(viewport.columns, 0, ScreenModel::columns)) {}
    bool shows(int row, int column) const { return row >= firstRow && column >= 1 && column <= lastColumn; }
    bool showsCursorOf(const ScreenModel& screen) const { return shows(screen.cursorRow(), screen.cursorColumn()); }
    bool cursorShownOn(const ScreenModel& screen) const { return screen.cursorVisible() && showsCursorOf(screen); }
    std::string cursorSequence(int row, int column) const {
        return "\x1b[" + std::to_string(row - firstRow + 1) + ";" + std::to_string(column) + "H";
    }
};

// What the terminal is known to be in while the output is built; rows and
// columns are the screen's.
struct TerminalState {
    int row = 0;  // 0: position unknown
    int column = 0;
    bool colourKnown = false;
    Cell colour;
};

void drawCell(std::string& out, TerminalState& terminal, const ShownArea& area, int row, int column,
              const Cell& cell) {
    if (terminal.row != row || terminal.column != column) out += area.cursorSequence(row, column);
    if (!terminal.colourKnown || !sameColours(terminal.colour, cell)) {
        out += colourSequence(cell);
        terminal.colour = cell;
        terminal.colourKnown = true;
    }
    out += cp437ToUtf8(cell.character);
    // After the last column shown the terminal is in its own wrap state (or
    // past the screen's edge); that column matches no cell drawn, so
    // whatever follows is positioned explicitly.
    terminal.row = row;
    terminal.column = column + 1;
}

// Right of the screen's last column and below its last row, on a terminal
// that has them, in the terminal's own colours.
void eraseMargins(std::string& out, TerminalState& terminal, const ShownArea& area, Viewport viewport) {
    const bool wider = viewport.columns > ScreenModel::columns;
    const bool taller = viewport.rows > ScreenModel::rows;
    if (!wider && !taller) return;
    out += "\x1b[0m";
    if (wider) {
        for (int row = area.firstRow; row <= ScreenModel::rows; ++row)
            out += area.cursorSequence(row, ScreenModel::columns + 1) + "\x1b[K";
    }
    if (taller) out += area.cursorSequence(ScreenModel::rows + 1, 1) + "\x1b[J";
    terminal.row = terminal.column = 0;
    terminal.colourKnown = false;
}

}  // namespace

std::string renderChanges(const ScreenModel* previous, const ScreenModel& next, Viewport viewport) {
    const ShownArea area(viewport);
    std::string out;
    // A whole screen takes a byte or two a cell: room for two at once,
    // rather than the string doubling its way there through blocks of the
    // heap written once and left behind.
    if (previous == nullptr)
        out.reserve(2 * static_cast<std::size_t>((ScreenModel::rows - area.firstRow + 1) * area.lastColumn));
    TerminalState terminal;
    // A full redraw draws every shown cell over whatever the terminal had and
    // erases only the margins of a larger terminal: erasing the whole display
    // would copy the old screen into the scrollback of many terminals at
    // every resize.
    if (previous == nullptr) out += "\x1b[0m\x1b[H";
    for (int row = area.firstRow; row <= ScreenModel::rows; ++row) {
        for (int column = 1; column <= area.lastColumn; ++column) {
            const Cell& cell = next.cell(row, column);
            if (previous == nullptr || previous->cell(row, column) != cell) {
                drawCell(out, terminal, area, row, column, cell);
            }
        }
    }
    if (previous == nullptr) eraseMargins(out, terminal, area, viewport);
    const bool shownBefore = previous != nullptr && area.cursorShownOn(*previous);
    const bool shownNow = area.cursorShownOn(next);
    if (area.showsCursorOf(next)) {
        const bool cursorMoved = previous == nullptr || previous->cursorRow() != next.cursorRow() ||
                                 previous->cursorColumn() != next.cursorColumn();
        const bool cursorThere = terminal.row == next.cursorRow() && terminal.column == next.cursorColumn();
        if ((cursorMoved || !out.empty()) && !cursorThere) {
            out += area.cursorSequence(next.cursorRow(), next.cursorColumn());
        }
    }
    if (previous == nullptr || shownNow != shownBefore) out += shownNow ? "\x1b[?25h" : "\x1b[?25l";
    return out;
}

}  // namespace tarquell
