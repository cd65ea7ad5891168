/*
 * Feeds byte strings to decodeKeys and compares the key events it returns with events written out
 * by hand. The decoder takes its input by reference and leaves in it whatever it cannot finish
 * yet, so the tests check both the returned list and what remains. One table holds single keys, a
 * second holds runs of keys and malformed input, both decoded as final input. The last tests keep
 * one pending string across calls to show when an unfinished sequence is held, completed or given
 * up.
 */
#include "src/platform/console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tarquell {

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to stay
// in the namespace of KeyEvent; inside the unnamed namespace below it would not be found.
void PrintTo(const KeyEvent& event, std::ostream* out) {
    *out << "{";
    // The cast to unsigned char keeps a byte such as 0xC9 from turning negative and printing as
    // ffffffc9. Hex stays set on a stream, hence the return to decimal before the scan code and
    // shift state.
    for (char c : event.characters) {
        *out << "\\x" << std::hex << int(static_cast<unsigned char>(c)) << std::dec;
    }
    *out << " scan " << int(event.scanCode) << " shift " << int(event.shiftState) << "}";
}

namespace {

using namespace std::string_literals;
using Events = std::vector<KeyEvent>;

constexpr std::uint8_t none = 0;
constexpr std::uint8_t sh = shift::leftShift;
constexpr std::uint8_t ctrl = shift::ctrl;
constexpr std::uint8_t alt = shift::alt;
// Tells the cursor block from the keypad, which shares its scan codes: Up is scan 72 with this
// bit, keypad 8 is scan 72 without it.
constexpr std::uint8_t ext = shift::extendedPrefix;

// The ordinary read of a special key: 0 and the extended code.
std::string extended(int code) { return "\0"s + static_cast<char>(code); }

// The code and the scan code are separate because modifiers change only the first: F1 is 59 and
// 59, Shift-F1 is 84 with scan code 59.
KeyEvent special(int code, int scanCode, std::uint8_t state) {
    return KeyEvent{extended(code), static_cast<std::uint8_t>(scanCode), state};
}
// A scan code of 0 stands for a character the decoder ties to no key, such as "!" or one that
// arrived as UTF-8.
KeyEvent plain(std::string characters, int scanCode, std::uint8_t state = none) {
    return KeyEvent{std::move(characters), static_cast<std::uint8_t>(scanCode), state};
}
// The Esc key itself, scan code 1. F8 also reads as "\x1b" but is expected with scan code 66,
// which keeps the two apart.
const KeyEvent esc = plain("\x1b", 1);

// Takes a copy because decoding consumes its argument; passing false says no more bytes will come,
// so nothing may be held back.
Events decodeAll(std::string bytes) {
    Events events = decodeKeys(bytes, false);
    EXPECT_EQ(bytes, "") << "a final decode leaves nothing behind";
    return events;
}

struct KeyCase {
    std::string bytes;
    KeyEvent expected;
};

TEST(KeyDecoder, EachKeyOnItsOwn) {
    // The modifier parameter less one is a bit set: 1 Shift, 2 Alt, 4 Ctrl. So "1;7" is 6, Ctrl
    // and Alt, and a function key then takes its Alt code: F3 gives 106. Cursor keys keep their
    // code and change only the shift state. Literals such as "\x1b" "d" are split because a hex
    // escape would swallow the d as another digit.
    const std::vector<KeyCase> cases = {
        // Ordinary bytes.
        {"a", plain("a", 30)},
        {"Q", plain("Q", 16, sh)},
        {"p", plain("p", 25)},
        {"l", plain("l", 38)},
        {"M", plain("M", 50, sh)},
        {"1", plain("1", 2)},
        {"9", plain("9", 10)},
        {"0", plain("0", 11)},
        {"\r", plain("\r", 28)},
        {" ", plain(" ", 57)},
        {"\t", plain("\t", 15)},
        {"\b", plain("\b", 14)},
        {"\x7f", plain("\b", 14)},
        {"\x01", plain("\x01", 30, ctrl)},
        {"\x1a", plain("\x1a", 44, ctrl)},
        {"!", plain("!", 0)},
        // UTF-8 characters: the code page 437 byte of their glyph.
        {"\xc3\xa9", plain("\x82", 0)},
        {"\xe2\x95\x94", plain("\xc9", 0)},
        {"\xce\xb2", plain("\xe1", 0)},
        {"\xc2\xa0", plain("\xff", 0)},
        {"\0"s, special(3, 3, ctrl)},

        // Function keys in every form, with and without modifiers.
        {"\x1bOP", special(59, 59, none)},
        {"\x1bOQ", special(60, 60, none)},
        {"\x1b[12~", special(60, 60, none)},
        {"\x1b[14~", special(62, 62, none)},
        {"\x1b[[A", special(59, 59, none)},
        {"\x1b[[E", special(63, 63, none)},
        {"\x1b[15~", special(63, 63, none)},
        {"\x1b[17~", special(64, 64, none)},
        {"\x1b[18~", special(65, 65, none)},
        {"\x1b[19~", plain("\x1b", 66)},
        {"\x1b[20~", special(67, 67, none)},
        {"\x1b[21~", special(68, 68, none)},
        {"\x1b[23~", special(133, 133, none)},
        {"\x1b[24~", special(134, 134, none)},
        {"\x1b[1;2P", special(84, 59, sh)},
        {"\x1b[1;5Q", special(95, 60, ctrl)},
        {"\x1b[1;3S", special(107, 62, alt)},
        {"\x1bO2Q", special(85, 60, sh)},
        {"\x1b[21;2~", special(93, 68, sh)},
        {"\x1b[21;5~", special(103, 68, ctrl)},
        {"\x1b[21;3~", special(113, 68, alt)},
        {"\x1b[19;2~", special(91, 66, sh)},
        {"\x1b[23;2~", special(135, 133, sh)},
        {"\x1b[24;5~", special(138, 134, ctrl)},
        {"\x1b[24;3~", special(140, 134, alt)},
        {"\x1b[1;7R", special(106, 61, ctrl | alt)},
        // F2, F7, F8 and F10 with modifiers, and F2 as the Linux console sends it.
        {"\x1b[[B", special(60, 60, none)},
        {"\x1b[1;2Q", special(85, 60, sh)},
        {"\x1b[18;3~", special(110, 65, alt)},
        {"\x1b[18;2~", special(90, 65, sh)},
        {"\x1b[21;7~", special(113, 68, ctrl | alt)},
        {"\x1b[19;5~", special(101, 66, ctrl)},
        {"\x1b[19;3~", special(111, 66, alt)},

        // The cursor block: extended prefix, modifiers kept in the shift state.
        {"\x1b[A", special(72, 72, ext)},
        {"\x1bOB", special(80, 80, ext)},
        {"\x1b[C", special(77, 77, ext)},
        {"\x1bOD", special(75, 75, ext)},
        {"\x1b[1;5A", special(72, 72, ext | ctrl)},
        {"\x1b[1;2D", special(75, 75, ext | sh)},
        {"\x1b[H", special(71, 71, ext)},
        {"\x1bOF", special(79, 79, ext)},
        {"\x1b[1~", special(71, 71, ext)},
        {"\x1b[7~", special(71, 71, ext)},
        {"\x1b[4~", special(79, 79, ext)},
        {"\x1b[8~", special(79, 79, ext)},
        {"\x1b[2~", special(82, 82, ext)},
        {"\x1b[3~", special(83, 83, ext)},
        {"\x1b[5~", special(73, 73, ext)},
        {"\x1b[6~", special(81, 81, ext)},
        {"\x1b[3;5~", special(83, 83, ext | ctrl)},
        {"\x1b[Z", special(15, 15, sh)},

        // The application keypad, read with Num Lock off.
        {"\x1bOx", special(72, 72, none)},
        {"\x1bOr", special(80, 80, none)},
        {"\x1bOt", special(75, 75, none)},
        {"\x1bOv", special(77, 77, none)},
        {"\x1bOw", special(71, 71, none)},
        {"\x1bOq", special(79, 79, none)},
        {"\x1bOy", special(73, 73, none)},
        {"\x1bOs", special(81, 81, none)},
        {"\x1bOp", special(82, 82, none)},
        {"\x1bOn", special(83, 83, none)},
        {"\x1bOu", plain("5", 76)},
        {"\x1bOM", plain("\r", 28, ext)},
        {"\x1bOk", plain("+", 78)},
        {"\x1bOm", plain("-", 74)},
        {"\x1bOj", plain("*", 55)},
        {"\x1bOo", plain("/", 53, ext)},

        // Alt + a printable key.
        {"\x1b" "d", special(32, 32, alt)},
        {"\x1b" "D", special(32, 32, alt | sh)},
        {"\x1bx", special(45, 45, alt)},
        {"\x1b" "1", special(2, 2, alt)},
        {"\x1b ", special(57, 57, alt)},
        {"\x1b!", plain("!", 0, alt)},

        {"\x1b", esc},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decodeAll(c.bytes), Events{c.expected});
        std::string pending = c.bytes;
        // A lone Esc may be the start of a sequence, so it is the one entry that is rightly held
        // while more may follow.
        if (c.bytes != "\x1b") {
            EXPECT_EQ(decodeKeys(pending, true), Events{c.expected}) << "a complete key is not held back";
        }
    }
}

struct SequenceCase {
    std::string name;
    std::string bytes;
    Events expected;
};

TEST(KeyDecoder, SeveralKeysAndUnknownSequences) {
    const KeyEvent up = special(72, 72, ext);
    const KeyEvent f2 = special(60, 60, none);
    // A complete but unknown sequence vanishes whole and the next key survives. A sequence cut off
    // or broken falls back to its single bytes, so "\x1b[1;" becomes Esc, "[", "1" and ";". An
    // unfinished UTF-8 character gives no key at all.
    const std::vector<SequenceCase> cases = {
        {"keys around a sequence", "ab\x1bOQc", {plain("a", 30), plain("b", 48), f2, plain("c", 46)}},
        {"sequences back to back", "\x1bOQ\x1b[A\x1bOQ", {f2, up, f2}},
        {"Esc Esc", "\x1b\x1b", {esc, esc}},
        {"Esc before a sequence", "\x1b\x1b[A", {esc, up}},
        {"unknown tilde key", "\x1b[99~x", {plain("x", 45)}},
        {"private CSI", "\x1b[?1;2cx", {plain("x", 45)}},
        {"unknown SS3", "\x1bOZy", {plain("y", 21)}},
        {"unknown final with modifier", "\x1b[1;5Xz", {plain("z", 44)}},
        {"unknown linux console key", "\x1b[[Zq", {plain("q", 16)}},
        {"three parameters", "\x1b[27;5;13~a", {plain("a", 30)}},
        {"intermediate byte", "\x1b[1 qa", {plain("a", 30)}},
        {"cut-off CSI at the end", "\x1b[1;", {esc, plain("[", 0), plain("1", 2), plain(";", 0)}},
        {"cut-off SS3 at the end", "\x1bO", {esc, plain("O", 24, sh)}},
        {"CSI broken by a control byte",
         "\x1b[1\x01",
         {esc, plain("[", 0), plain("1", 2), plain("\x01", 30, ctrl)}},
        {"Esc before a control byte", "\x1b\r", {esc, plain("\r", 28)}},
        // Malformed UTF-8 loses only its own bytes.
        {"a lead byte cut short by Enter", "\xc3\r", {plain("\r", 28)}},
        {"a stray continuation byte", "a\xa9" "b", {plain("a", 30), plain("b", 48)}},
        {"an overlong slash", "\xc0\xaf/", {plain("/", 0)}},
        {"an overlong three-byte form", "\xe0\x81\xbfx", {plain("x", 45)}},
        {"a surrogate", "\xed\xa0\x80x", {plain("x", 45)}},
        {"a character code page 437 lacks", "\xe2\x82\xa9x", {plain("x", 45)}},
        {"a lead byte before another character", "\xe2\xc3\xa9", {plain("\x82", 0)}},
        {"a cut-off character at the end", "\xe2\x95", {}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAll(c.bytes), c.expected);
    }
}

// Without the hold, an arrow key whose first byte arrived alone would read as Esc followed by "["
// and "A".
TEST(KeyDecoder, LoneEscWaitsOnlyWhileMoreMayFollow) {
    std::string pending = "\x1b";
    EXPECT_EQ(decodeKeys(pending, true), Events{});
    EXPECT_EQ(pending, "\x1b");
    EXPECT_EQ(decodeKeys(pending, false), Events{esc});
    EXPECT_EQ(pending, "");
}

TEST(KeyDecoder, SequenceSplitAcrossCallsDecodesOnce) {
    for (const std::string sequence : {"\x1b[21;2~", "\x1b[[A", "\x1bOQ", "\x1bO2Q", "\xe2\x95\x94"}) {
        const Events whole = decodeAll(sequence);
        // Must stop the test here, since whole[0] is read below.
        ASSERT_EQ(whole.size(), 1u);
        // Tries every split that leaves both parts non-empty. "\x1bOQ" cut at 2 first gives "a"
        // and keeps "\x1bO"; adding "Qb" then gives F2 and "b".
        for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
            SCOPED_TRACE(testing::PrintToString(sequence.substr(0, cut)));
            // The leading "a" shows that a finished key is delivered at once, not held with the
            // unfinished sequence behind it.
            std::string pending = "a" + sequence.substr(0, cut);
            EXPECT_EQ(decodeKeys(pending, true), Events{plain("a", 30)});
            EXPECT_EQ(pending, sequence.substr(0, cut));
            // The trailing "b" shows that the completed sequence takes no byte beyond its own end.
            pending += sequence.substr(cut) + "b";
            EXPECT_EQ(decodeKeys(pending, true), (Events{whole[0], plain("b", 48)}));
            EXPECT_EQ(pending, "");
        }
    }
}

TEST(KeyDecoder, EndlessParametersAreNotWaitedFor) {
    // Forty digits and no final byte: the decoder has to give up although more may follow, or
    // pending would grow with the input and hold back every later key.
    std::string pending = "\x1b[" + std::string(40, '1');
    const Events events = decodeKeys(pending, true);
    EXPECT_EQ(pending, "");
    // Guards front(), which is undefined on an empty vector. Only the first event is pinned down,
    // not how the digits are read.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), esc);
}

}  // namespace
}  // namespace tarquell
