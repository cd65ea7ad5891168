// The caller's character set: code page 437 output as UTF-8, the UTF-8 keys
// of a caller as code page 437 bytes, and the probe that TARQUELL_CHARSET=auto
// sends, against terminals that answer it in each way and one that does not.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "src/platform/console/cp437.hpp"
#include "src/platform/console/utf8_keys.hpp"
#include "src/supervision/sysop_chat.hpp"
#include "src/terminal/caller_charset.hpp"
#include "src/terminal/charset_probe.hpp"
#include "src/terminal/line_input.hpp"
#include "src/terminal/output.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

const std::string probeBytes = "\r\xE2\xA0\xA0\x1b[6n";
const std::string probeErasure = "\r\x1b[K";

TEST(CharsetSetting, TheThreeNamesAndNothingElse) {
    EXPECT_EQ(charsetSettingOf(nullptr), CharsetSetting::cp437);
    EXPECT_EQ(charsetSettingOf(""), CharsetSetting::cp437);
    EXPECT_EQ(charsetSettingOf("cp437"), CharsetSetting::cp437);
    EXPECT_EQ(charsetSettingOf("utf8"), CharsetSetting::utf8);
    EXPECT_EQ(charsetSettingOf("auto"), CharsetSetting::automatic);
    for (const char* other : {"UTF8", "utf-8", "auto ", "437"}) EXPECT_FALSE(charsetSettingOf(other)) << other;
}

TEST(Utf8Keys, EveryGlyphTypedIsItsOwnByteAndTheLookAlikesTheirs) {
    for (unsigned byte = 0x80; byte < 0xFF; ++byte) {
        const std::string_view glyph = cp437ToUtf8(static_cast<std::uint8_t>(byte));
        Utf8KeyDecoder decoder;
        std::optional<std::uint8_t> key;
        for (const char c : glyph) key = decoder.take(static_cast<std::uint8_t>(c));
        EXPECT_EQ(key, byte) << "byte " << byte;
    }
    const struct {
        char32_t codePoint;
        std::optional<std::uint8_t> byte;
    } cases[] = {
        {U'é', 0x82},   {U'½', 0xAB},   {U'\u03B2', 0xE1}, {U'\u00DF', 0xE1}, {U'\u03BC', 0xE6},
        {U'\u00B5', 0xE6}, {U'\u2126', 0xEA}, {U'\u03A9', 0xEA}, {U'\u00A0', 0xFF}, {U'\u20A9', std::nullopt},
        {U'A', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437ByteOf(c.codePoint), c.byte) << static_cast<long>(c.codePoint);
}

TEST(Utf8Output, GlyphsControlsSequencesAndTheClear) {
    FakePlatform fake;
    DoorSession session(fake.platform());
    buildAnsiColors(session);
    EXPECT_EQ(utf8ForCaller(session, "\x1b[0;1;41m \xC9\xCD\xBB \r\n"), "\x1b[0;1;41m ╔═╗ \r\n");
    EXPECT_EQ(utf8ForCaller(session, "\xAE x \xAF\x7F\b \b\a"), "« x »⌂\b \b\a");
    EXPECT_EQ(utf8ForCaller(session, "\f\r\n"), "\x1b[H\x1b[2J\r\n");
    std::string everyByte;
    std::string everyGlyph;
    for (unsigned byte = 0x7F; byte <= 0xFF; ++byte) {
        everyByte += static_cast<char>(byte);
        everyGlyph += cp437ToUtf8(static_cast<std::uint8_t>(byte));
    }
    EXPECT_EQ(utf8ForCaller(session, everyByte), everyGlyph);

    clearAnsiColors(session);
    EXPECT_EQ(utf8ForCaller(session, "\f\r\n"), "\f\r\n") << "no ANSI for a caller without graphics";
}

// A Linux sysop's configuration in UTF-8 reaches a UTF-8 caller as it
// stands; one in code page 437 is translated like the door's own text.
TEST(Utf8Output, ConfigurationTextInUtf8GoesOutAsItStands) {
    FakePlatform fake;
    DoorSession session(fake.platform());
    session.config.bbsName = "Caf\xC3\xA9 BBS";
    session.config.sysopName = "Ren\x82";
    noteVerbatimTexts(session);
    EXPECT_EQ(utf8ForCaller(session, "return to Caf\xC3\xA9 BBS\r\n"), "return to Café BBS\r\n");
    EXPECT_EQ(utf8ForCaller(session, "Please wait while Ren\x82 views"), "Please wait while René views");
    EXPECT_EQ(utf8ForCaller(session, "\xC3\xA9"), "├⌐") << "the door's own bytes stay code page 437";

    session.config.bbsName = "Plain BBS";
    session.config.sysopName = "Caf\xC3";  // cut off: not UTF-8
    noteVerbatimTexts(session);
    EXPECT_TRUE(session.callerVerbatimTexts.empty());
}

class Utf8Caller : public DoorFixture {
protected:
    void SetUp() override {
        prepareSession(false);
        session().callerUtf8 = true;
        session().sessionEnd = 86400;
        session().sessionEndSet = true;
    }
    // The answer to one prompt "? ".
    void answerPrompt() {
        session().outText = "? ";
        readLine(session());
    }
};

TEST_F(Utf8Caller, ACharacterIsOneKeyAndOneRubOutTakesItOff) {
    // é, DEL, é, a lone lead byte, Enter.
    fake.line.callerTypes("\xC3\xA9\x7F\xC3\xA9\xC3\r");
    answerPrompt();
    EXPECT_EQ(session().answer, "\x82");
    EXPECT_EQ(row(1), "? \x82");
    EXPECT_EQ(sentToCaller(), "? é\b \bé\r\n");
}

TEST_F(Utf8Caller, ASequenceSplitAcrossReadsIsStillOneKey) {
    fake.line.callerTypes("\xE2\x95", 0);
    fake.line.callerTypes("\x94\xCE", 1);
    fake.line.callerTypes("\xB2\r", 2);
    answerPrompt();
    EXPECT_EQ(session().answer, "\xC9\xE1");
    EXPECT_EQ(sentToCaller(), "? ╔ß\r\n");
}

TEST_F(Utf8Caller, TheAnswersLimitCountsCharacters) {
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += "\xC3\xA9";
    fake.line.callerTypes(typed + "\r");
    answerPrompt();
    EXPECT_EQ(session().answer, std::string(255, '\x82'));
}

TEST_F(Utf8Caller, MalformedBytesAndCharactersWithoutAGlyphGiveNothing) {
    // A stray continuation, an overlong slash, a surrogate, the won sign, then "ok".
    fake.line.callerTypes("\xA9\xC0\xAF\xED\xA0\x80\xE2\x82\xA9ok\r");
    answerPrompt();
    EXPECT_EQ(session().answer, "ok");
    EXPECT_EQ(sentToCaller(), "? ok\r\n");
}

// The sysop's keyboard gives é as one key (its UTF-8 decoded at the console):
// in the chat both sides show one é, from either writer.
TEST_F(Utf8Caller, ACharacterInTheChatIsOneOnBothSides) {
    fake.console.type("\x82", 0);
    fake.line.callerTypes("\xC3\xA9", 1);
    fake.console.type("\x1b", 2);
    sysopChat(session());
    EXPECT_NE(sentToCaller().find("\x1b[1;34;40mé\x1b[0;1;41mé"), std::string::npos) << sentToCaller();
    EXPECT_EQ(row(6), "\x82\x82");
}

// A whole run of a refused caller (level 20, the list holds only 10) who
// types `typed` at once, as the door starts.
struct CallerRun {
    int status = 0;
    std::string sent;
    long long elapsedMs = 0;
    std::string charset;
    bool utf8 = false;
};

CallerRun runRefusedCaller(CharsetSetting setting, const std::string& graphics,
                           const std::function<void(FakeLine&)>& callerDoes) {
    FakePlatform fake;
    writeRemoteCallerFiles(fake.files, "LEVELS", "10\r\n", {{15, "20"}, {20, graphics}});
    DoorSession session(fake.platform());
    session.charsetSetting = setting;
    callerDoes(fake.line);
    const long long start = fake.clock.milliseconds();
    CallerRun result;
    result.status = runDoor(session, "door.cfg");
    result.sent = fake.line.sent();
    result.elapsedMs = fake.clock.milliseconds() - start;
    result.charset = charsetText(session);
    result.utf8 = session.callerUtf8;
    return result;
}

TEST(CharsetProbe, ATerminalThatReportsColumnTwoGetsUtf8) {
    const CallerRun run = runRefusedCaller(CharsetSetting::automatic, "GR", [](FakeLine& line) {
        line.callerTypes("\x1b[7;2R", 0.04);
        line.callerTypes("\xC3\xA9\r", 3);
    });
    EXPECT_EQ(run.status, 20);
    EXPECT_TRUE(run.utf8);
    EXPECT_EQ(run.charset, "auto: utf8");
    ASSERT_EQ(run.sent.substr(0, probeBytes.size()), probeBytes);
    const std::string rest = run.sent.substr(probeBytes.size());
    EXPECT_EQ(rest.substr(0, probeErasure.size() + 7), probeErasure + "\x1b[H\x1b[2J");
    EXPECT_NE(rest.find("╔═══"), std::string::npos);
    EXPECT_NE(rest.find("continue...é\r\n"), std::string::npos);
}

// Whatever the terminal says other than column 2, and a terminal that says
// nothing, the caller gets what a cp437 caller gets, byte for byte, after
// the erased probe; the report is never a key, what was typed around it is.
TEST(CharsetProbe, AnyOtherAnswerOrNoneIsCodePage437AfterTheErasure) {
    const CallerRun reference = runRefusedCaller(CharsetSetting::cp437, "GR", [](FakeLine& line) {
        line.callerTypes("ab", 0.02);
        line.callerTypes("\r", 3);
    });
    ASSERT_NE(reference.sent.find("continue...ab\r\n"), std::string::npos);
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"a code page 437 terminal: column 4", "a\x1b[1;4Rb"},
        {"a terminal that shows the character double: column 3", "a\x1b[12;3Rb"},
        {"no answer", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CallerRun run = runRefusedCaller(CharsetSetting::automatic, "GR", [&](FakeLine& line) {
            line.callerTypes(c.answer, 0.02);
            line.callerTypes("\r", 3);
        });
        EXPECT_EQ(run.status, 20);
        EXPECT_FALSE(run.utf8);
        EXPECT_EQ(run.charset, "auto: cp437");
        EXPECT_EQ(run.sent, probeBytes + probeErasure + reference.sent);
    }
}

// The run's time beyond a cp437 run's is the probe's wait: at most the bound,
// and only for a terminal that never answers.
TEST(CharsetProbe, ASilentTerminalCostsTheBoundAndNoMore) {
    const auto enterAtOnce = [](FakeLine& line) { line.callerTypes("\r", 0); };
    const CallerRun reference = runRefusedCaller(CharsetSetting::cp437, "GR", enterAtOnce);
    const CallerRun silent = runRefusedCaller(CharsetSetting::automatic, "GR", enterAtOnce);
    EXPECT_EQ(silent.elapsedMs - reference.elapsedMs, charsetProbeBoundMs);
    EXPECT_EQ(silent.sent, probeBytes + probeErasure + reference.sent);
    const CallerRun answering = runRefusedCaller(CharsetSetting::automatic, "GR", [](FakeLine& line) {
        line.callerTypes("\x1b[1;4R\r", 0.03);
    });
    EXPECT_EQ(answering.elapsedMs - reference.elapsedMs, 30);
}

TEST(CharsetProbe, ACallerWithoutGraphicsIsNeverAsked) {
    const auto enter = [](FakeLine& line) { line.callerTypes("\r", 1); };
    const CallerRun reference = runRefusedCaller(CharsetSetting::cp437, "NG", enter);
    const CallerRun run = runRefusedCaller(CharsetSetting::automatic, "NG", enter);
    EXPECT_EQ(run.sent, reference.sent);
    EXPECT_EQ(run.sent.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.charset, "auto: cp437");
}

TEST(CursorReport, TakenOffWholeWhereverItStands) {
    const struct {
        std::string received;
        std::optional<int> column;
        std::string left;
    } cases[] = {
        {"\x1b[24;2R", 2, ""},
        {"x\x1b[1;80Ry", 80, "xy"},
        {"\x1b[A\x1b[3;4R", 4, "\x1b[A"},
        {"\x1b[3;", std::nullopt, "\x1b[3;"},
        {"\x1b[;2R", std::nullopt, "\x1b[;2R"},
        {"\x1b[1;123456R", std::nullopt, "\x1b[1;123456R"},
    };
    for (const auto& c : cases) {
        std::string received = c.received;
        EXPECT_EQ(takeCursorReport(received), c.column) << ::testing::PrintToString(c.received);
        EXPECT_EQ(received, c.left);
    }
}

}  // namespace
}  // namespace tarquell::testing
