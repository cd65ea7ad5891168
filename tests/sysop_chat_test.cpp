// The sysop's chat: both sides' echo and colours, the word wrap at column
// 72, rub-outs, and the chat's time given back to the caller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/common/door_clock.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/supervision/sysop_chat.hpp"
#include "src/terminal/line_input.hpp"
#include "src/terminal/output.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

constexpr char escape[] = "\x1b";
const std::string opening = "\r\n\r\nSysop CHAT active...\r\n\r\n";
const std::string closing = "\r\nSysop CHAT Deactivated.  Press <ENTER> to continue...\r\n\r\n";
// The chat's text starts on row 6: two line ends, the active line, the
// sysop's own line and an empty line.
constexpr int firstChatRow = 6;

class SysopChat : public DoorFixture {
protected:
    void SetUp() override {
        prepareSession(false);
        session().sessionEnd = secondsSinceMidnight(session()) + 3600;
        session().sessionEndSet = true;
    }
    void withoutGraphics() { clearAnsiColors(session()); }
    // What the caller received between the opening and the closing.
    std::string chatBytes() {
        const std::string sent = sentToCaller();
        const std::size_t from = sent.find("active...");
        const std::size_t begin = sent.find("\r\n\r\n", from) + 4;
        const std::size_t end = sent.find(closing.substr(0, 10), begin);
        return sent.substr(begin, end - begin);
    }
    // The sysop ends the chat `afterSeconds` from now.
    void chatUntilEscape(double afterSeconds) {
        fake.console.type(escape, afterSeconds);
        sysopChat(session());
    }
};

TEST_F(SysopChat, OpeningEchoInEachSidesColourAndClosing) {
    session().outText = "p";  // what readLine had last printed at the prompt
    fake.line.callerTypes("h");
    fake.console.type("y", 1);
    fake.line.callerTypes("i", 2);
    chatUntilEscape(3);

    const std::string whiteOnRed = "\x1b[0;1;41m";
    const std::string brightBlue = "\x1b[1;34;40m";
    const std::string brightGreen = "\x1b[1;32;40m";
    EXPECT_EQ(sentToCaller(), "\r\n\r\n" + brightGreen + "Sysop CHAT active...\r\n\r\n" + whiteOnRed + "h" +
                                    brightBlue + "y" + whiteOnRed + "i" + "\x1b[0m\r\n" + brightGreen +
                                    "Sysop CHAT Deactivated.  Press <ENTER> to continue...\r\n\r\np\r\n");
    EXPECT_EQ(row(3), "Sysop CHAT active...");
    EXPECT_EQ(row(4), "Sysop, press F8 to exit.");
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(firstChatRow), "hyi");
    EXPECT_EQ(row(7), "Sysop CHAT Deactivated.  Press <ENTER> to continue...");
    EXPECT_EQ(row(8), "");
    EXPECT_EQ(row(9), "p");
    EXPECT_EQ(screen().cell(firstChatRow, 1).foreground, 15);
    EXPECT_EQ(screen().cell(firstChatRow, 1).background, 4);
    EXPECT_EQ(screen().cell(firstChatRow, 2).foreground, 9);
    EXPECT_EQ(screen().cell(firstChatRow, 2).background, 0);
    EXPECT_EQ(screen().cell(4, 1).foreground, 15);  // the sysop's own line
}

std::string rubOuts(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += "\b \b";
    return bytes;
}

// Without graphics the caller's bytes carry no colour sequences.
TEST_F(SysopChat, WordWrapAtColumn72OnBothSides) {
    const std::string x60(60, 'x');
    const struct {
        const char* name;
        std::string before;  // typed by the caller first
        std::string word;    // then this, by the caller or the sysop
        bool sysopTypesWord;
        std::string rowOne, rowTwo;
        std::string bytes;   // all the caller received in the chat
    } cases[] = {
        {"11 letters on 62..72 move to the next line", x60 + " ", "abcdefghijk", false, x60, "abcdefghijk",
         x60 + " abcdefghijk" + rubOuts(11) + "\r\nabcdefghijk"},
        {"the sysop's word moves the same way", x60 + " ", "abcdefghijk", true, x60, "abcdefghijk",
         x60 + " abcdefghijk" + rubOuts(11) + "\r\nabcdefghijk"},
        {"12 letters on 61..72 stay and the line breaks", std::string(59, 'x') + " ", "abcdefghijkl", false,
         std::string(59, 'x') + " abcdefghijkl", "", std::string(59, 'x') + " abcdefghijkl\r\n"},
        {"a blank on column 72 starts a new line", std::string(71, 'x'), " ", false, std::string(71, 'x'), "",
         std::string(71, 'x') + " \r\n"},
        {"a carriage return starts the line afresh", x60 + "\r", std::string(61, 'y'), false, x60,
         std::string(61, 'y'), x60 + "\r\n" + std::string(61, 'y')},
        {"the word after a wrap is carried again", x60 + " abcdefghijk", std::string(61, 'y'), false, x60,
         "abcdefghijk" + std::string(61, 'y'),
         x60 + " abcdefghijk" + rubOuts(11) + "\r\nabcdefghijk" + std::string(61, 'y') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetSent();
        fake.console.screen().clearRegion();
        session().lineCount = 0;  // no More prompt between the cases
        withoutGraphics();
        fake.line.callerTypes(c.before);
        if (c.sysopTypesWord) {
            fake.console.type(c.word, 1);
        } else {
            fake.line.callerTypes(c.word, 1);
        }
        chatUntilEscape(2);
        EXPECT_EQ(chatBytes(), c.bytes);
        EXPECT_EQ(row(firstChatRow), c.rowOne);
        EXPECT_EQ(row(firstChatRow + 1), c.rowTwo);
    }
}

// The background colour set at each line feed of a stream of ANSI colours
// (0: the terminal's default or black), and the stream with its colour
// sequences left out.
struct LineFeedBackgrounds {
    std::vector<int> backgrounds;
    std::string text;
};

LineFeedBackgrounds backgroundsAtLineFeeds(const std::string& bytes) {
    LineFeedBackgrounds seen;
    int background = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            const std::size_t end = bytes.find('m', i);
            std::string parameters = bytes.substr(i + 2, end - i - 2) + ";";
            for (std::size_t at = 0, next; (next = parameters.find(';', at)) != std::string::npos; at = next + 1) {
                const int value = std::stoi("0" + parameters.substr(at, next - at));
                if (value == 0 || value == 40) background = 0;
                if (value >= 41 && value <= 47) background = value - 40;
            }
            i = end;
            continue;
        }
        if (bytes[i] == '\n') seen.backgrounds.push_back(background);
        seen.text += bytes[i];
    }
    return seen;
}

// Three lines from each side, one of them wrapped, then Esc: each line end
// goes out with the colours reset, and the writer's colour comes back
// before the next character, the word that the wrap carries included.
TEST_F(SysopChat, NoLineEndGoesOutUnderABackground) {
    const std::string x60(60, 'x');
    fake.line.callerTypes("one\r" + x60 + " carriedword\r", 0);
    fake.console.type("two\rthree\r", 1);
    fake.line.callerTypes("four\r", 2);
    fake.console.type("five\r", 3);
    chatUntilEscape(4);

    const std::string sent = sentToCaller();
    const LineFeedBackgrounds seen = backgroundsAtLineFeeds(sent);
    EXPECT_EQ(seen.backgrounds, std::vector<int>(seen.backgrounds.size(), 0)) << sent;
    EXPECT_GE(seen.backgrounds.size(), 11u);
    const std::string whiteOnRed = "\x1b[0;1;41m";
    EXPECT_NE(sent.find(whiteOnRed + "d" + rubOuts(11) + "\x1b[0m\r\n" + whiteOnRed + "carriedword" + whiteOnRed +
                        "\x1b[0m\r\n"),
              std::string::npos)
        << "the carried word in the caller's colour: " << sent;
    // The text stays as it was, and so do both screens.
    EXPECT_NE(seen.text.find("one\r\n" + x60 + " carriedword" + rubOuts(11) +
                             "\r\ncarriedword\r\ntwo\r\nthree\r\nfour\r\nfive\r\n"),
              std::string::npos)
        << seen.text;
    EXPECT_EQ(row(firstChatRow), "one");
    EXPECT_EQ(row(firstChatRow + 1), x60);
    EXPECT_EQ(row(firstChatRow + 2), "carriedword");
    EXPECT_EQ(screen().cell(firstChatRow + 2, 1).background, 4);
    EXPECT_EQ(row(firstChatRow + 3), "two");
    EXPECT_EQ(screen().cell(firstChatRow + 3, 1).foreground, 9);
    EXPECT_EQ(row(firstChatRow + 6), "five");
}

// Without graphics the chat's bytes are as they always were.
TEST_F(SysopChat, WithoutGraphicsTheLineEndsAreBare) {
    withoutGraphics();
    fake.line.callerTypes("hi\r");
    fake.console.type("yo\r", 1);
    chatUntilEscape(2);
    EXPECT_EQ(sentToCaller(), opening + "hi\r\nyo\r\n" + closing + "\r\n");
}

TEST_F(SysopChat, BackspaceAndDelRubOutFromEitherSide) {
    const struct {
        const char* name;
        bool fromSysop;
        const char* rubOut;
    } cases[] = {
        {"caller's backspace", false, "\b"},
        {"caller's DEL", false, "\x7f"},
        {"sysop's backspace", true, "\b"},
        {"sysop's DEL", true, "\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetSent();
        fake.console.screen().clearRegion();
        session().lineCount = 0;
        withoutGraphics();
        const std::string typed = std::string("ab") + c.rubOut;
        if (c.fromSysop) {
            fake.console.type(typed);
        } else {
            fake.line.callerTypes(typed);
        }
        chatUntilEscape(1);
        EXPECT_EQ(chatBytes(), "ab\b \b");
        EXPECT_EQ(row(firstChatRow), "a");
    }
}

// The rubbed-out letter leaves the word too: eleven letters are carried,
// where twelve would have stayed.
TEST_F(SysopChat, RubOutShortensTheWordThatTheWrapCarries) {
    withoutGraphics();
    fake.line.callerTypes(std::string(60, 'x') + " abcdefghiZ\x7fjk");
    chatUntilEscape(1);
    EXPECT_EQ(row(firstChatRow), std::string(60, 'x'));
    EXPECT_EQ(row(firstChatRow + 1), "abcdefghijk");
}

// Neither side sees the caller's arrow or function keys as "[21~" or "OQ",
// nor the control characters that would move the sysop's cursor (29) or
// make the two screens differ (TAB, FF); the sysop's other extended keys
// mean nothing either.
TEST_F(SysopChat, OnlyTheCallersTextReachesEitherSide) {
    withoutGraphics();
    fake.line.callerTypes("\x1b[21~a\t\f\x1d\x07\x1b" "OQb\x1b[1;5Ac\x1b");
    fake.console.press(KeyEvent{std::string("\0;", 2), 59, 0}, 1);  // F1
    fake.console.press(KeyEvent{std::string("\0-", 2), 45, shift::alt}, 1);  // Alt-X
    fake.console.type("q", 1);
    chatUntilEscape(2);
    EXPECT_EQ(chatBytes(), "abcq");
    EXPECT_EQ(row(firstChatRow), "abcq");
}

// Six minutes left and four minutes of chat: the caller still has six
// minutes afterwards, so the closing lines bring no time warning.
// Nobody is left to press Esc: the chat closes and the caller goes on.
TEST_F(SysopChat, TheSysopsTerminalGoingAwayClosesTheChat) {
    const long long startMs = fake.clock.milliseconds();
    fake.line.callerTypes("h", 1);
    fake.console.loseTerminal(2);
    sysopChat(session());
    const std::string sent = sentToCaller();
    EXPECT_NE(sent.find("\x1b[0;1;41mh\x1b[0m\r\n\x1b[1;32;40mSysop CHAT Deactivated."), std::string::npos) << sent;
    EXPECT_EQ(fake.clock.milliseconds() - startMs, 2000);
}

TEST_F(SysopChat, ChatTimeIsNotChargedAndAnIdleChatSleeps) {
    session().sessionEnd = secondsSinceMidnight(session()) + 360;
    fake.console.type(escape, 240);
    const int waitsBefore = fake.waiter.waits;
    sysopChat(session());
    EXPECT_EQ(fake.waiter.waits - waitsBefore, 1) << "the chat wakes only for the sysop's key";
    EXPECT_FLOAT_EQ(session().sessionEnd - secondsSinceMidnight(session()), 360);
    EXPECT_FLOAT_EQ(session().idleDeadline - secondsSinceMidnight(session()), 240);
    EXPECT_EQ(fake.line.sent().find("remaining"), std::string::npos);
}

// F7 at a prompt with "ab" typed: the chat drops the answer, and the
// interrupted prompt then has 240 s from the closing before its idle
// time-out (not what was left of its five minutes).
TEST_F(SysopChat, ChatFromAPromptDropsTheAnswerAndGivesFourMinutes) {
    session().hotKeys = {HotKey{7, 0, 65, true, false, false, sysopChat}};
    fake.console.keyHook = [this](const KeyEvent& key) { return noteHotKey(session(), key); };
    const KeyEvent altF7{std::string("\0n", 2), 65, shift::alt};  // acts as F7
    withoutGraphics();
    fake.line.callerTypes("ab");
    fake.console.press(altF7, 1);
    fake.console.type(escape, 100);
    fake.line.callerTypes("c\r", 101);
    readLine(session());
    EXPECT_EQ(session().answer, "c");
    EXPECT_EQ(row(firstChatRow + 3), "b");  // the prompt's last character, printed again

    const long long promptStart = fake.clock.milliseconds();
    fake.console.press(altF7, 1);
    fake.console.type(escape, 100);
    EXPECT_THROW(readLine(session()), DoorEnded);
    EXPECT_NEAR(fake.clock.milliseconds() - promptStart, 340'000, 1'000);
}

}  // namespace
}  // namespace tarquell::testing
