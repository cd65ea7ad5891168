// Reading an answer: echo on both sides, editing, type-ahead, idle time-out.

#include <gtest/gtest.h>

#include "src/terminal/line_input.hpp"
#include "src/terminal/output.hpp"
#include "src/terminal/pager.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

// Keys are put on the fake line or console first, then readLine runs; the session lives for the
// whole test, so a second call shows what the first left over.
class LineInput : public DoorFixture {
protected:
    void SetUp() override { prepareSession(false); }
    std::string answer() {
        readLine(session());
        return session().answer;
    }
};

TEST_F(LineInput, EnterAloneGivesAnEmptyAnswerAndEndsTheLine) {
    fake.line.callerTypes("\r");
    EXPECT_EQ(answer(), "");
    EXPECT_EQ(sentToCaller(), "\r\n");
    // The CR LF that ends the answer counts as one line of the page, though nothing was typed.
    EXPECT_EQ(session().lineCount, 1);
}

TEST_F(LineInput, KeysFromBothSidesAreEchoedOnBothSides) {
    fake.line.callerTypes("ab");
    fake.console.type("c\r", 1);
    EXPECT_EQ(answer(), "abc");
    EXPECT_EQ(sentToCaller(), "abc\r\n");
    EXPECT_EQ(row(1), "abc");
}

TEST_F(LineInput, TypeAheadAnswersTheNextCallsWithoutWaiting) {
    // The whole line is echoed at once. b and c wait in typeAhead, and each is echoed with its own
    // line end only when a later call takes it.
    fake.line.callerTypes("a;b;c\r");
    EXPECT_EQ(answer(), "a");
    // Taken after the first answer, which had to read the line: an equal count later shows that
    // the queued answers did not wait for keys.
    const int waits = fake.waiter.waits;
    EXPECT_EQ(answer(), "b");
    EXPECT_EQ(answer(), "c");
    EXPECT_EQ(fake.waiter.waits, waits);
    EXPECT_EQ(sentToCaller(), "a;b;c\r\nb\r\nc\r\n");
    EXPECT_TRUE(session().typeAhead.empty());
}

TEST_F(LineInput, TrailingOrLoneSeparatorQueuesAnEmptyAnswer) {
    for (const char* typed : {"x;\r", ";\r"}) {
        fake.line.callerTypes(typed);
        const std::string first = answer();
        // The first answer is the text before the separator: x for "x;", and nothing for ";",
        // where find gives 0.
        EXPECT_EQ(first, std::string(typed).substr(0, std::string(typed).find(';')));
        EXPECT_EQ(answer(), "") << typed;
    }
}

TEST_F(LineInput, QueuedAnswersComeBeforeWaitingKeys) {
    // When b is asked for, z and its CR are still unread on the line; the queue has to be empty
    // before they are looked at.
    fake.line.callerTypes("a;b\rz\r");
    EXPECT_EQ(answer(), "a");
    EXPECT_EQ(answer(), "b");
    EXPECT_EQ(answer(), "z");
}

TEST_F(LineInput, BackspaceAndBellRubOutOnBothSidesButNotPastTheStart) {
    // The first backspace meets an empty answer and sends nothing. After ab, the backspace removes
    // b and the bell removes a, each sent as back, blank, back; then c is all that stays.
    fake.line.callerTypes("\bab\b\a" "c\r");
    EXPECT_EQ(answer(), "c");
    EXPECT_EQ(sentToCaller(), "ab\b \b\b \bc\r\n");
    EXPECT_EQ(row(1), "c");
}

// Terminal programs and telnet clients send DEL for their Backspace key.
TEST_F(LineInput, DelFromTheCallerRubsOutLikeBackspace) {
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, \x7fab
    // would be read as one character.
    fake.line.callerTypes("\x7f" "ab\x7f" "c\r");
    EXPECT_EQ(answer(), "ac");
    EXPECT_EQ(sentToCaller(), "ab\b \bc\r\n");
    EXPECT_EQ(row(1), "ac");
}

TEST_F(LineInput, ControlCharactersAndExtendedKeysAreIgnored) {
    fake.line.callerTypes("\x1b\n\x01");
    fake.console.press(KeyEvent{std::string("\0H", 2), 72, shift::extendedPrefix});
    fake.line.callerTypes("x\r", 1);
    EXPECT_EQ(answer(), "x");
    EXPECT_EQ(sentToCaller(), "x\r\n");
}

// The caller's terminal sends its arrow and function keys as escape
// sequences: they are taken whole and dropped, never echoed as "[21~".
TEST_F(LineInput, TheCallersEscapeSequencesAreTakenWholeAndDropped) {
    const struct {
        std::string typed;
        std::string answer;
    } cases[] = {
        {"\x1b[21~ab\r", "ab"},                // F10
        {"\x1b" "OQx\r", "x"},                 // F2
        {"\x1b[1;5Ax\x1b[B\r", "x"},          // Ctrl-Up, Down
        {"\x1b" "x\r", "x"},                   // ESC and a letter: only the ESC goes
        {"\x1b[12\r", ""},                     // a CR ends an unfinished sequence and counts
        {"\x1b\x1b[Dz\r", "z"},
        {"\x1b[" + std::string(40, '1') + "~\r", std::string(24, '1') + "~"},  // given up after 16
    };
    for (const auto& c : cases) {
        // The cases share one session, so only what is sent from here on belongs to this one. In
        // the last case 16 of the 40 ones go with the sequence; the other 24 and the ~ are typed
        // text.
        const std::size_t before = sentToCaller().size();
        fake.line.callerTypes(c.typed);
        EXPECT_EQ(answer(), c.answer) << ::testing::PrintToString(c.typed);
        EXPECT_EQ(sentToCaller().substr(before), c.answer + "\r\n") << ::testing::PrintToString(c.typed);
    }
}

// ESC, then "[A" typed a second later, is no sequence.
TEST_F(LineInput, AnEscapeFollowedByAQuietTimeStartsNoSequence) {
    fake.line.callerTypes("\x1b");
    // Without the quiet second, ESC [ A would be one sequence and the answer empty.
    fake.line.callerTypes("[A\r", 1);
    EXPECT_EQ(answer(), "[A");
}

TEST_F(LineInput, The256thCharacterIsEchoedButNotKept) {
    fake.line.callerTypes(std::string(256, 'x') + "\r");
    EXPECT_EQ(answer(), std::string(255, 'x'));
    EXPECT_EQ(sentToCaller(), std::string(256, 'x') + "\r\n");
}

TEST_F(LineInput, IdleForFiveMinutesEndsTheDoorWithItsMessage) {
    const long long start = fake.clock.milliseconds();
    // The keys at 10 s do not put off the deadline: counted from them, the end would come at 311 s
    // instead of 301.
    fake.line.callerTypes("abc", 10);
    EXPECT_THROW(readLine(session()), DoorEnded);
    // The deadline is 300 s after the prompt; the first second past it ends it.
    EXPECT_EQ(fake.clock.milliseconds() - start, 301000);
    EXPECT_EQ(row(1), "abcNo input in 5 minutes!  Returning to BBS.");
    // Typed characters leave the line open: the message continues it.
    EXPECT_EQ(sentToCaller(), "abcNo input in 5 minutes!  Returning to BBS.");
    EXPECT_EQ(fake.line.events, (std::vector<std::string>{"close", "mcr>0", "mcr<1"}));
}

class Pager : public DoorFixture {
protected:
    void SetUp() override { prepareSession(false); }
    // Gives one M for each prompt sent since the test began. The search text stops at the
    // parenthesis because a colour sequence follows it in what is sent.
    std::string morePrompts() {
        std::string prompts;
        const std::string sent = sentToCaller();
        for (std::size_t at = sent.find("More: ("); at != std::string::npos; at = sent.find("More: (", at + 1))
            prompts += "M";
        return prompts;
    }
};

TEST_F(Pager, EnterAndAnswersEndingInCContinueAndNGoesNonStop) {
    fake.line.callerTypes("\r");
    morePrompt(session());
    fake.line.callerTypes("abc\r");
    morePrompt(session());
    EXPECT_FALSE(session().nonStop);
    fake.line.callerTypes("n\r");
    morePrompt(session());
    EXPECT_TRUE(session().nonStop);
    // No key is left for this fourth call; three M in all show that it returned without prompting.
    morePrompt(session());
    EXPECT_EQ(morePrompts(), "MMM");
    EXPECT_EQ(session().lineCount, 0);
}

TEST_F(Pager, OtherAnswersRepeatThePrompt) {
    fake.line.callerTypes("x\ryes\rC\r");
    morePrompt(session());
    EXPECT_EQ(morePrompts(), "MMM");
    EXPECT_FALSE(session().nonStop);
}

TEST_F(Pager, PromptPiecesAreColouredWithTheKeysInBrightGreen) {
    fake.line.callerTypes("\r");
    morePrompt(session());
    EXPECT_EQ(sentToCaller(),
              "\r\n\x1b[1;37;40mMore: (\x1b[1;32;40mEnter\x1b[1;37;40m) or (\x1b[1;32;40mC\x1b[1;37;40m)ontinue, or ("
              "\x1b[1;32;40mN\x1b[1;37;40m)onstop? \r\n");
    // The prompt starts with CR LF, so it stands in row 2, and the seven characters of "More: ("
    // put the E of Enter in column 8.
    EXPECT_EQ(screen().cell(2, 8).foreground, 10);
    EXPECT_EQ(screen().cell(2, 1).foreground, 15);
}

TEST_F(Pager, OneAnswerLineServesTwoPagers) {
    fake.line.callerTypes("c;n\r");
    morePrompt(session());
    morePrompt(session());
    EXPECT_TRUE(session().nonStop);
    EXPECT_EQ(morePrompts(), "MM");
}

TEST_F(Pager, ContinuePromptTakesAnyAnswerAndLeavesNonStopAlone) {
    fake.line.callerTypes("n\r");
    pressEnterPrompt(session());
    EXPECT_FALSE(session().nonStop);
    // Unlike morePrompt, this prompt leaves the count as the answer's line end made it.
    EXPECT_EQ(session().lineCount, 1);
    EXPECT_EQ(sentToCaller(),
              "\x1b[1;37;40mPress [\x1b[1;32;40mENTER\x1b[1;37;40m] to continue...n\r\n");
}

// With a page length of 1 the answer's own line end fills the page; the
// pager must not open a pager of its own from there.
TEST_F(Pager, PageLengthOneDoesNotNestPrompts) {
    // This value gives the page length of 1, so each emitLine below fills the page and brings up
    // one prompt.
    session().dropLines[21] = "3";
    fake.line.callerTypes("\r");
    session().outText = "line";
    emitLine(session());
    EXPECT_EQ(morePrompts(), "M");
    EXPECT_EQ(session().lineCount, 0);
    fake.line.callerTypes("n\r");
    session().outText = "again";
    emitLine(session());
    EXPECT_TRUE(session().nonStop);
    EXPECT_EQ(morePrompts(), "MM");
}

}  // namespace
}  // namespace tarquell::testing
