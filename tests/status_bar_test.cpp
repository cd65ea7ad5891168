// The status bar on rows 24 and 25: long fields are cut at column 80 and the
// bar never scrolls the door's text.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "src/common/door_clock.hpp"
#include "src/supervision/time_limit.hpp"
#include "src/terminal/status_bar.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

// Both column bounds are inclusive and blank cells stay in the text, so a comparison covers the
// padding too; 60 to 80 gives 21 characters.
std::string cellsText(const ScreenModel& screen, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(screen.cell(row, column).character);
    return text;
}

// Exactly 80 characters with its outer blanks, so it can be compared with columns 1 to 80 of row
// 25.
const std::string keyHelpRow = " [Alt-D]=Drop to DOS   [F10]=Return to BBS      [F7]=Chat On  [F2]=User's Stats ";

class StatusBar : public DoorFixture {
protected:
    void SetUp() override {
        prepareSession(false);
        session().connectShown = "2400";
        session().userName = "Ann Caller";
    }
    void minutesLeft(int minutes) {
        // The end is counted in seconds since midnight: 1439 minutes put it 86340 seconds ahead,
        // which can lie past 86400.
        session().sessionEnd = secondsSinceMidnight(session()) + static_cast<float>(minutes * 60);
        session().sessionEndSet = true;
    }
    // Rows 1 to 23 hold nothing but the bar's blank first line.
    void expectTextAreaEmpty() {
        for (int r = 1; r <= 23; ++r) EXPECT_EQ(row(r), "") << "row " << r;
    }
};

TEST_F(StatusBar, ADayOfMinutesShowsFourDigitsUpToColumn80) {
    minutesLeft(1439);
    drawStatusBar(session());
    expectTextAreaEmpty();
    // The speed and its padding take columns 60 to 75, which leaves 76 to 80 for a blank and four
    // digits.
    EXPECT_EQ(cellsText(screen(), 24, 60, 80), "(2400)          " " 1439");
    EXPECT_EQ(cellsText(screen(), 25, 1, 80), keyHelpRow);

    // A place inside the text area: the redraw after the five added minutes (1439 to 1444) must
    // bring the cursor back here.
    fake.console.screen().moveCursor(10, 5);
    sysopAddTime(session());
    EXPECT_EQ(cellsText(screen(), 24, 76, 80), " 1444");
    expectTextAreaEmpty();
    EXPECT_EQ(screen().cursorRow(), 10);
    EXPECT_EQ(screen().cursorColumn(), 5);
}

// A drop file may grant any number of minutes (1e30, and more than a float
// holds): the figure is held to the bar's four digits, never cast out of range.
TEST_F(StatusBar, AFigureBeyondFourDigitsIsClamped) {
    const float now = secondsSinceMidnight(session());
    const struct {
        float sessionEnd;
        std::string shown;
    } cases[] = {
        {now + 9999 * 60, " 9999"},
        {now + 10000 * 60, " 9999"},
        {now + 1e30f, " 9999"},
        {std::numeric_limits<float>::infinity(), " 9999"},
        {now - 9999 * 60, "-9999"},
        {-1e30f, "-9999"},
        {-std::numeric_limits<float>::infinity(), "-9999"},
    };
    for (const auto& c : cases) {
        session().sessionEnd = c.sessionEnd;  // with the time checks off: a past end would end the door
        EXPECT_EQ(minutesLeftText(session()), c.shown) << c.sessionEnd;
        drawStatusBar(session());
        EXPECT_EQ(cellsText(screen(), 24, 76, 80), c.shown) << c.sessionEnd;
        expectTextAreaEmpty();
    }
}

TEST_F(StatusBar, ANameReachingPastColumn59PutsTheSpeedOnRow25UnderTheKeyHelp) {
    minutesLeft(45);
    session().userName = std::string(47, 'N');
    drawStatusBar(session());
    expectTextAreaEmpty();
    // One blank, 47 letters and 14 characters for the program's name end at column 62, past column
    // 60 where the speed starts in the test above.
    EXPECT_EQ(cellsText(screen(), 24, 1, 62), " " + std::string(47, 'N') + " Tarquell 2.0 ");
    EXPECT_EQ(cellsText(screen(), 24, 63, 80), std::string(18, ' '));
    EXPECT_EQ(cellsText(screen(), 25, 1, 80), keyHelpRow);
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen().cell(25, column).background, 7) << column;
}

}  // namespace
}  // namespace tarquell::testing
