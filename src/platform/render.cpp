#include "src/platform/render.hpp"

#include <array>

#include "src/platform/cp437.hpp"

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

std::string cursorSequence(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

bool sameColours(const Cell& a, const Cell& b) {
    return a.foreground == b.foreground && a.background == b.background;
}

// What the terminal is known to be in while the output is built.
struct TerminalState {
    int row = 0;  // 0: position unknown
    int column = 0;
    bool colourKnown = false;
    Cell colour;
};

void drawCell(std::string& out, TerminalState& terminal, int row, int column, const Cell& cell) {
    if (terminal.row != row || terminal.column != column) out += cursorSequence(row, column);
    if (!terminal.colourKnown || !sameColours(terminal.colour, cell)) {
        out += colourSequence(cell);
        terminal.colour = cell;
        terminal.colourKnown = true;
    }
    out += cp437ToUtf8(cell.character);
    // After the last column the terminal is in its own wrap state; column 81
    // matches no cell, so whatever follows is positioned explicitly.
    terminal.row = row;
    terminal.column = column + 1;
}

}  // namespace

std::string renderChanges(const ScreenModel* previous, const ScreenModel& next) {
    std::string out;
    TerminalState terminal;
    if (previous == nullptr) out += "\x1b[0m\x1b[H\x1b[2J";
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        for (int column = 1; column <= ScreenModel::columns; ++column) {
            const Cell& cell = next.cell(row, column);
            if (previous == nullptr || previous->cell(row, column) != cell) {
                drawCell(out, terminal, row, column, cell);
            }
        }
    }
    const bool cursorMoved = previous == nullptr || previous->cursorRow() != next.cursorRow() ||
                             previous->cursorColumn() != next.cursorColumn();
    const bool cursorThere = terminal.row == next.cursorRow() && terminal.column == next.cursorColumn();
    if ((cursorMoved || !out.empty()) && !cursorThere) {
        out += cursorSequence(next.cursorRow(), next.cursorColumn());
    }
    if (previous == nullptr || previous->cursorVisible() != next.cursorVisible()) {
        out += next.cursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    }
    return out;
}

}  // namespace tarquell
