#include "src/platform/console/key_decoder.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "src/platform/console/utf8_keys.hpp"

namespace tarquell {

namespace {

constexpr char escape = '\x1b';
constexpr std::size_t longestSequence = 16;  // longer unfinished ones are not waited for

enum class Group : std::uint8_t {
    function,  // F1..F12: the extended code depends on Shift, Ctrl and Alt
    cursor,    // the separate cursor block: "\0" + scan code, extended prefix
    fixed,     // the keypad (read with Num Lock off) and Shift-Tab
};

struct Key {
    Group group;
    std::uint8_t scanCode;
    std::array<std::uint8_t, 4> codes{};  // function keys: plain, Shift, Ctrl, Alt
    char character = 0;                   // fixed keys: the character, 0 for "\0" + scan code
    std::uint8_t shiftState = 0;          // fixed keys
};

constexpr Key functionKey(int n) {
    const auto plain = static_cast<std::uint8_t>(58 + n);
    return Key{Group::function, plain,
               {plain, static_cast<std::uint8_t>(83 + n), static_cast<std::uint8_t>(93 + n),
                static_cast<std::uint8_t>(103 + n)}};
}
constexpr Key f11{Group::function, 133, {133, 135, 137, 139}};
constexpr Key f12{Group::function, 134, {134, 136, 138, 140}};
constexpr Key cursorKey(std::uint8_t scanCode) { return Key{Group::cursor, scanCode}; }
constexpr Key fixedKey(std::uint8_t scanCode, char character, std::uint8_t shiftState = 0) {
    return Key{Group::fixed, scanCode, {}, character, shiftState};
}

// F8 without Shift, Ctrl or Alt reads as ESC (see Console::readKey).
constexpr std::uint8_t f8ScanCode = 66;
constexpr std::uint8_t up = 72, down = 80, right = 77, left = 75, home = 71, end = 79, insert = 82,
                       del = 83, pageUp = 73, pageDown = 81;

// Each sequence after its ESC, with any modifier parameter taken out
// (ESC [ 1 ; 5 A is looked up as "[A", ESC [ 21 ; 2 ~ as "[21~"). The text
// is held in the table, not pointed to: the loader relocates, and so writes,
// every pointer in a table at each start.
struct Sequence {
    char text[5];
    Key key;
};
constexpr Sequence sequences[] = {
    {"OP", functionKey(1)},   {"OQ", functionKey(2)},   {"OR", functionKey(3)},   {"OS", functionKey(4)},
    {"[P", functionKey(1)},   {"[Q", functionKey(2)},   {"[R", functionKey(3)},   {"[S", functionKey(4)},
    {"[11~", functionKey(1)}, {"[12~", functionKey(2)}, {"[13~", functionKey(3)}, {"[14~", functionKey(4)},
    {"[[A", functionKey(1)},  {"[[B", functionKey(2)},  {"[[C", functionKey(3)},  {"[[D", functionKey(4)},
    {"[[E", functionKey(5)},  {"[15~", functionKey(5)}, {"[17~", functionKey(6)}, {"[18~", functionKey(7)},
    {"[19~", functionKey(8)}, {"[20~", functionKey(9)}, {"[21~", functionKey(10)},
    {"[23~", f11},            {"[24~", f12},

    {"[A", cursorKey(up)},    {"[B", cursorKey(down)},  {"[C", cursorKey(right)}, {"[D", cursorKey(left)},
    {"OA", cursorKey(up)},    {"OB", cursorKey(down)},  {"OC", cursorKey(right)}, {"OD", cursorKey(left)},
    {"[H", cursorKey(home)},  {"OH", cursorKey(home)},  {"[1~", cursorKey(home)}, {"[7~", cursorKey(home)},
    {"[F", cursorKey(end)},   {"OF", cursorKey(end)},   {"[4~", cursorKey(end)},  {"[8~", cursorKey(end)},
    {"[2~", cursorKey(insert)}, {"[3~", cursorKey(del)},
    {"[5~", cursorKey(pageUp)}, {"[6~", cursorKey(pageDown)},

    // Application keypad mode; Num Lock cannot be known, so read as off.
    {"Op", fixedKey(insert, 0)},   {"Oq", fixedKey(end, 0)},   {"Or", fixedKey(down, 0)},
    {"Os", fixedKey(pageDown, 0)}, {"Ot", fixedKey(left, 0)},  {"Ou", fixedKey(76, '5')},
    {"Ov", fixedKey(right, 0)},    {"Ow", fixedKey(home, 0)},  {"Ox", fixedKey(up, 0)},
    {"Oy", fixedKey(pageUp, 0)},   {"On", fixedKey(del, 0)},
    {"OM", fixedKey(28, '\r', shift::extendedPrefix)},
    {"Oo", fixedKey(53, '/', shift::extendedPrefix)},
    {"Ok", fixedKey(78, '+')},     {"Om", fixedKey(74, '-')},  {"Oj", fixedKey(55, '*')},

    {"[Z", fixedKey(15, 0, shift::leftShift)},  // Shift-Tab
};

std::string extended(std::uint8_t code) { return std::string(1, '\0') + static_cast<char>(code); }

// Ctrl + a letter, apart from the three that have keys of their own
// (Backspace, Tab, Enter).
bool isCtrlLetter(std::uint8_t byte) { return byte >= 1 && byte <= 26 && byte != 8 && byte != 9 && byte != 13; }

std::uint8_t scanCodeOf(std::uint8_t byte) {
    static constexpr char rowsOfLetters[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t firstScanCode[] = {16, 30, 44};
    if (isCtrlLetter(byte)) byte += 'a' - 1;
    if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
    for (int row = 0; row < 3; ++row) {
        const auto at = std::string_view(rowsOfLetters[row]).find(static_cast<char>(byte));
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(firstScanCode[row] + at);
    }
    if (byte >= '1' && byte <= '9') return static_cast<std::uint8_t>(byte - '1' + 2);
    switch (byte) {
    case '0': return 11;
    case '\r': return 28;
    case ' ': return 57;
    case 8: return 14;
    case 9: return 15;
    default: return 0;
    }
}

KeyEvent escKey() { return KeyEvent{"\x1b", 1, 0}; }

KeyEvent ordinaryKey(std::uint8_t byte) {
    if (byte == 127) byte = 8;  // the terminal's Backspace; the PC keyboard gives 8
    if (byte == 0) return KeyEvent{extended(3), 3, shift::ctrl};  // Ctrl-2, as the PC reads it
    std::uint8_t state = 0;
    if (byte >= 'A' && byte <= 'Z') state = shift::leftShift;
    if (isCtrlLetter(byte)) state = shift::ctrl;
    return KeyEvent{std::string(1, static_cast<char>(byte)), scanCodeOf(byte), state};
}

KeyEvent altKey(std::uint8_t byte) {
    const std::uint8_t scanCode = scanCodeOf(byte);
    const std::uint8_t state = shift::alt | (byte >= 'A' && byte <= 'Z' ? shift::leftShift : 0);
    if (scanCode != 0) return KeyEvent{extended(scanCode), scanCode, state};
    KeyEvent event = ordinaryKey(byte);
    event.shiftState |= state;
    return event;
}

// Modifier parameter m of ESC [ n ; m ~ and the like: m - 1 has bit 1
// Shift, 2 Alt, 4 Ctrl.
std::uint8_t shiftStateOf(int modifier) {
    if (modifier < 2) return 0;
    const int bits = modifier - 1;
    std::uint8_t state = 0;
    if (bits & 1) state |= shift::leftShift;
    if (bits & 2) state |= shift::alt;
    if (bits & 4) state |= shift::ctrl;
    return state;
}

KeyEvent eventOf(const Key& key, std::uint8_t state) {
    switch (key.group) {
    case Group::function: {
        if (key.scanCode == f8ScanCode && state == 0) return KeyEvent{"\x1b", f8ScanCode, 0};
        const std::size_t which = (state & shift::alt)         ? 3
                                  : (state & shift::ctrl)      ? 2
                                  : (state & shift::leftShift) ? 1
                                                               : 0;
        return KeyEvent{extended(key.codes[which]), key.scanCode, state};
    }
    case Group::cursor:
        return KeyEvent{extended(key.scanCode), key.scanCode,
                        static_cast<std::uint8_t>(state | shift::extendedPrefix)};
    case Group::fixed:
        break;
    }
    const std::string characters =
        key.character == 0 ? extended(key.scanCode) : std::string(1, key.character);
    return KeyEvent{characters, key.scanCode, static_cast<std::uint8_t>(state | key.shiftState)};
}

std::optional<KeyEvent> lookUp(std::string_view canonical, int modifier) {
    for (const Sequence& sequence : sequences) {
        if (std::string_view(sequence.text) == canonical) return eventOf(sequence.key, shiftStateOf(modifier));
    }
    return std::nullopt;
}

// Numbers separated by ';' (an empty one is 0); nullopt for anything else.
std::optional<std::vector<int>> numbersOf(std::string_view parameters) {
    std::vector<int> numbers;
    if (parameters.empty()) return numbers;
    int value = 0;
    for (std::size_t i = 0; i <= parameters.size(); ++i) {
        if (i == parameters.size() || parameters[i] == ';') {
            numbers.push_back(value);
            value = 0;
        } else if (parameters[i] >= '0' && parameters[i] <= '9' && value < 1000) {
            value = value * 10 + (parameters[i] - '0');
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// The key of a complete CSI ('[') or SS3 ('O') sequence, or nullopt when it
// names none.
std::optional<KeyEvent> keyOf(char introducer, std::string_view parameters, std::string_view intermediates,
                              char final) {
    const auto numbers = numbersOf(parameters);
    if (!numbers || !intermediates.empty()) return std::nullopt;
    const std::vector<int>& n = *numbers;
    const std::string prefix(1, introducer);
    if (final == '~') {
        if (introducer != '[' || n.empty() || n.size() > 2) return std::nullopt;
        return lookUp(prefix + std::to_string(n[0]) + "~", n.size() == 2 ? n[1] : 0);
    }
    // ESC [ 1 ; m A, and ESC O m P as some terminals send it.
    int modifier = 0;
    if (n.size() == 2 && n[0] == 1) {
        modifier = n[1];
    } else if (n.size() == 1 && introducer == 'O') {
        modifier = n[0];
    } else if (!(n.empty() || (n.size() == 1 && n[0] == 1))) {
        return std::nullopt;
    }
    return lookUp(prefix + final, modifier);
}

enum class Parse { complete, incomplete, notSequence };

struct Parsed {
    Parse status;
    std::size_t length;  // complete: the bytes the sequence takes
    std::optional<KeyEvent> event;  // complete: its key, if it names one
};
Parsed incomplete() { return {Parse::incomplete, 0, std::nullopt}; }
Parsed notSequence() { return {Parse::notSequence, 0, std::nullopt}; }
Parsed complete(std::size_t length, std::optional<KeyEvent> event) {
    return {Parse::complete, length, std::move(event)};
}

bool inRange(char c, int low, int high) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte >= low && byte <= high;
}

// ESC, the introducer, parameter bytes, intermediate bytes, a final byte.
Parsed parseControlSequence(std::string_view text) {
    const char introducer = text[1];
    if (introducer == '[' && text.size() > 2 && text[2] == '[') {  // linux console F1..F5
        if (text.size() < 4) return incomplete();
        if (!inRange(text[3], 0x40, 0x7E)) return notSequence();
        return complete(4, lookUp(text.substr(1, 3), 0));
    }
    std::size_t i = 2;
    while (i < text.size() && inRange(text[i], 0x30, 0x3F)) ++i;
    const std::size_t parametersEnd = i;
    while (i < text.size() && inRange(text[i], 0x20, 0x2F)) ++i;
    if (i == text.size()) return i < longestSequence ? incomplete() : notSequence();
    if (!inRange(text[i], 0x40, 0x7E)) return notSequence();
    return complete(i + 1, keyOf(introducer, text.substr(2, parametersEnd - 2),
                                 text.substr(parametersEnd, i - parametersEnd), text[i]));
}

// `text` starts with ESC.
Parsed parseEscape(std::string_view text) {
    if (text.size() == 1) return incomplete();
    const char next = text[1];
    if (next == '[' || next == 'O') return parseControlSequence(text);
    if (inRange(next, 0x20, 0x7E)) return complete(2, altKey(static_cast<std::uint8_t>(next)));
    return notSequence();  // ESC ESC, ESC + a control byte: Esc, then the byte on its own
}

// A character of several UTF-8 bytes at the front of `rest`: its key, when
// code page 437 has the character, joins `events`. Returns the bytes used
// (a malformed sequence uses only its own), 0 for a character cut off at the
// end while more may follow.
std::size_t takeUtf8Character(std::string_view rest, bool moreMayFollow, std::vector<KeyEvent>& events) {
    Utf8KeyDecoder decoder;
    std::optional<std::uint8_t> key = decoder.take(static_cast<std::uint8_t>(rest[0]));
    std::size_t used = 1;
    while (decoder.midSequence() && used < rest.size() && (static_cast<std::uint8_t>(rest[used]) & 0xC0) == 0x80)
        key = decoder.take(static_cast<std::uint8_t>(rest[used++]));
    if (decoder.midSequence() && used == rest.size() && moreMayFollow) return 0;
    if (key) events.push_back(KeyEvent{std::string(1, static_cast<char>(*key)), 0, 0});
    return used;
}

}  // namespace

std::vector<KeyEvent> decodeKeys(std::string& pending, bool moreMayFollow) {
    std::vector<KeyEvent> events;
    std::size_t position = 0;
    while (position < pending.size()) {
        const std::string_view rest = std::string_view(pending).substr(position);
        if (static_cast<std::uint8_t>(rest[0]) >= 0x80) {
            const std::size_t used = takeUtf8Character(rest, moreMayFollow, events);
            if (used == 0) break;
            position += used;
            continue;
        }
        if (rest[0] != escape) {
            events.push_back(ordinaryKey(static_cast<std::uint8_t>(rest[0])));
            ++position;
            continue;
        }
        const Parsed parsed = parseEscape(rest);
        if (parsed.status == Parse::incomplete && moreMayFollow) break;
        if (parsed.status == Parse::complete) {
            if (parsed.event) events.push_back(*parsed.event);
            position += parsed.length;
        } else {
            events.push_back(escKey());
            ++position;
        }
    }
    pending.erase(0, position);
    return events;
}

}  // namespace tarquell
