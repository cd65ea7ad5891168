#include "src/terminal/status_bar.hpp"

#include <algorithm>
#include <string_view>

#include "src/door_session.hpp"
#include "src/common/door_clock.hpp"
#include "src/common/rounded_down.hpp"
#include "src/terminal/number_text.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

constexpr int barRow = 24;
constexpr int keyHelpRow = 25;
constexpr int barForeground = 1;
constexpr int barBackground = 15;
// The field is the five cells from here to column 80, enough for the leading blank and four
// digits.
constexpr int timeLeftColumn = 76;

struct KeyHelp {
    int column;
    const char* text;
};
constexpr KeyHelp keyHelp[] = {
    {2, "[Alt-D]=Drop to DOS"},
    {24, "[F10]=Return to BBS"},
    {49, "[F7]=Chat On"},
    {63, "[F2]=User's Stats "},
};

// Writes on the bar's rows as the screen's cursor would, except that text
// past column 80 is cut there and the line end on row 25 does not scroll:
// the bar never moves the door's text on rows 1 to 23.
class BarPen {
public:
    BarPen(ScreenModel& screen, int row, int column) : screen_(screen), row_(row), column_(column) {}

    int row() const { return row_; }
    // Column 81 once the pen has passed the row's end.
    int column() const { return column_; }

    // From column 76 there is room for 81 - 76 = 5 characters, so " 1440 " loses its closing blank
    // and the pen stops at 81. At 81 the room is 0 and nothing is written.
    void write(std::string_view text) {
        const auto room = static_cast<std::size_t>(pastRowEnd - column_);
        const std::string_view shown = text.substr(0, std::min(text.size(), room));
        if (!shown.empty()) {
            screen_.moveCursor(row_, column_);
            screen_.write(shown);
        }
        // The cap at 81 keeps the room in the next write from going negative, which the cast to
        // size_t would turn into a huge number.
        column_ = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(column_) + text.size(), pastRowEnd));
    }
    // Blanks up to `column`; past it already, from the start of the next row.
    void advanceTo(int column) {
        // A pen at column 65 sent to 60 drops to column 1 of the next row and blanks 59 cells
        // there.
        if (column_ > column) nextRow();
        if (column_ < column) write(std::string(static_cast<std::size_t>(column - column_), ' '));
    }
    void nextRow() {
        row_ = std::min(row_ + 1, ScreenModel::rows);
        column_ = 1;
    }

private:
    static constexpr int pastRowEnd = ScreenModel::columns + 1;
    ScreenModel& screen_;
    int row_;
    int column_;
};

}  // namespace

std::string minutesLeftText(DoorSession& session) {
    // The most the bar's five cells show: four digits, or a minus and four.
    constexpr double mostMinutesShown = 9999;
    const float left = session.sessionEnd - secondsSinceMidnight(session);
    const double minutes = roundedDown(left / 60);
    // Clamped before the conversion, which is undefined out of range; NaN shows as the least.
    const double shown = minutes >= mostMinutesShown   ? mostMinutesShown
                         : minutes > -mostMinutesShown ? minutes
                                                       : -mostMinutesShown;
    return numberText(static_cast<long>(shown));
}

void drawStatusBar(DoorSession& session) {
    ScreenModel& screen = session.platform.console.screen();
    // The region must cover the whole screen here, or the clear would leave the old bar on rows 24
    // and 25.
    screen.setScrollRegion(1, ScreenModel::rows);
    screen.clearRegion();

    screen.moveCursor(barRow, 1);
    screen.showCursor(false);
    screen.setColour(barForeground, barBackground);
    session.outText = std::string(79, ' ');
    screen.write(session.outText);

    session.timeLeftText = minutesLeftText(session);
    const std::string barTitle = session.programName + " " + session.programVersion;
    // A title of 19 characters starts at column (79 - 19) / 2 = 30.
    int centre = (79 - static_cast<int>(barTitle.size())) / 2;

    BarPen pen(screen, barRow, 2);
    pen.write(session.userName);
    // A long name pushes the title right and keeps one blank between them: a name of 30 characters
    // ends with the pen at 32, so the title starts at 33.
    if (pen.column() > centre) centre = pen.column() + 1;
    pen.advanceTo(centre);
    pen.write(barTitle);
    pen.advanceTo(60);
    pen.write("(" + session.connectShown + ")");
    pen.advanceTo(timeLeftColumn);
    // A figure of four digits reaches column 80, where the bar's closing blank would hide its last digit.
    const bool figureFillsRow =
        pen.row() == barRow && pen.column() + static_cast<int>(session.timeLeftText.size()) > ScreenModel::columns;
    pen.write(session.timeLeftText + " ");
    pen.nextRow();

    // Painting row 25 after the pen's work also covers whatever a long name or title pushed down
    // onto it.
    screen.moveCursor(keyHelpRow, 1);
    screen.setColour(barForeground, barBackground);
    session.outText = std::string(79, ' ');
    screen.write(session.outText);
    for (const KeyHelp& key : keyHelp) {
        screen.moveCursor(keyHelpRow, key.column);
        screen.write(key.text);
    }
    // The 79 blanks stop short of column 80, so that cell gets the bar's colour here unless a
    // digit stands in it.
    if (!figureFillsRow) {
        screen.moveCursor(barRow, ScreenModel::columns);
        screen.write(" ");
    }

    screen.setScrollRegion(1, 23);
    // outText still holds the 79 blanks of the key row, and these go out in yellow to the caller
    // as well; emitLine then ends that line.
    emitYellow(session);
    session.outText.clear();
    emitLine(session);
    screen.moveCursor(1, 1);
    screen.showCursor(true);
}

void refreshTimeLeft(DoorSession& session) {
    const std::string text = minutesLeftText(session);
    if (text == session.timeLeftText) return;
    ScreenModel& screen = session.platform.console.screen();
    // The door may be in the middle of a line, so the cursor goes back to this place once the
    // figure is written.
    const int row = screen.cursorRow();
    const int column = screen.cursorColumn();
    screen.setScrollRegion(1, barRow);
    screen.showCursor(false);
    screen.setColour(barForeground, barBackground);
    // Blanks go first because the new figure can be shorter: " 99" over " 100" would leave the
    // last 0 standing in column 79.
    BarPen(screen, barRow, timeLeftColumn).write("     ");
    BarPen(screen, barRow, timeLeftColumn).write(text);
    screen.setScrollRegion(1, 23);
    screen.moveCursor(row, column);
    screen.showCursor(true);
    session.timeLeftText = text;
    // Yellow on black stays set afterwards, whatever colour was in use before the call.
    screen.setColour(14, 0);
}

}  // namespace tarquell
