#include "src/terminal/status_bar.hpp"

#include <cmath>

#include "src/door_session.hpp"
#include "src/common/door_clock.hpp"
#include "src/terminal/number_text.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

constexpr int barRow = 24;
constexpr int keyHelpRow = 25;
constexpr int barForeground = 1;
constexpr int barBackground = 15;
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

}  // namespace

std::string minutesLeftText(DoorSession& session) {
    const float left = session.sessionEnd - secondsSinceMidnight(session);
    return numberText(static_cast<long>(std::floor(left / 60)));
}

void drawStatusBar(DoorSession& session) {
    ScreenModel& screen = session.platform.console.screen();
    screen.setScrollRegion(1, ScreenModel::rows);
    screen.clearRegion();

    screen.moveCursor(barRow, 1);
    screen.showCursor(false);
    screen.setColour(barForeground, barBackground);
    session.outText = std::string(79, ' ');
    screen.write(session.outText);

    session.timeLeftText = minutesLeftText(session);
    const std::string barTitle = session.programName + " " + session.programVersion;
    int centre = (79 - static_cast<int>(barTitle.size())) / 2;

    screen.moveCursor(barRow, 2);
    screen.write(session.userName);
    if (screen.cursorColumn() > centre) centre = screen.cursorColumn() + 1;
    screen.advanceToColumn(centre);
    screen.write(barTitle);
    screen.advanceToColumn(60);
    screen.write("(" + session.connectShown + ")");
    screen.advanceToColumn(timeLeftColumn);
    screen.write(session.timeLeftText + " ");
    screen.lineEnd();

    screen.moveCursor(keyHelpRow, 1);
    screen.setColour(barForeground, barBackground);
    session.outText = std::string(79, ' ');
    screen.write(session.outText);
    for (const KeyHelp& key : keyHelp) {
        screen.moveCursor(keyHelpRow, key.column);
        screen.write(key.text);
    }
    screen.moveCursor(barRow, 80);
    screen.write(" ");

    screen.setScrollRegion(1, 23);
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
    const int row = screen.cursorRow();
    const int column = screen.cursorColumn();
    screen.setScrollRegion(1, barRow);
    screen.moveCursor(barRow, timeLeftColumn);
    screen.showCursor(false);
    screen.setColour(barForeground, barBackground);
    screen.write("     ");
    screen.moveCursor(barRow, timeLeftColumn);
    screen.write(text);
    screen.setScrollRegion(1, 23);
    screen.moveCursor(row, column);
    screen.showCursor(true);
    session.timeLeftText = text;
    screen.setColour(14, 0);
}

}  // namespace tarquell
