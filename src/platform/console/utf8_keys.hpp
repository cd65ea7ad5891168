#pragma once
// UTF-8 typed at a terminal, as code page 437 keys: each character one byte,
// the one whose glyph it is (or stands for), or none.

#include <cstdint>
#include <optional>

namespace tarquell {

// The code page 437 byte (0x80 to 0xFF) that shows `codePoint`, by the glyph
// table the sysop's screen uses and the look-alikes its glyphs stand for
// (Greek beta for 0xE1, micro sign for 0xE6, the ohm sign for 0xEA, a no-break
// space for 0xFF ...); none for a character the code page lacks and for
// every code point below 0x80, whose byte is its own.
std::optional<std::uint8_t> cp437ByteOf(char32_t codePoint);

// What a byte of 0x80 or above begins in UTF-8: the continuation bytes to
// come, the code point's bits it carries, and the least code point that a
// sequence of that length may carry (below it, an overlong form); none for
// a byte that begins no character (a continuation byte, 0xC0, 0xC1, 0xF5 up).
struct Utf8Lead {
    int continuations = 0;
    char32_t bits = 0;
    char32_t least = 0;
};
std::optional<Utf8Lead> utf8Lead(std::uint8_t byte);

// Whether a whole sequence's code point stands: not overlong, within
// U+10FFFF, no surrogate.
bool isWholeCodePoint(char32_t codePoint, char32_t least);

// Bytes in, keys out, one byte at a time; its state carries across reads.
// A byte below 0x80 is a key of its own, and ends a sequence cut short. A
// malformed, overlong or surrogate sequence, a stray continuation byte and
// a character without a code page 437 byte give no key: only their own
// bytes are lost.
class Utf8KeyDecoder {
public:
    std::optional<std::uint8_t> take(std::uint8_t byte);
    // True while a sequence is begun and not yet complete.
    bool midSequence() const { return remaining_ > 0; }

private:
    int remaining_ = 0;       // continuation bytes still to come
    char32_t codePoint_ = 0;
    char32_t least_ = 0;      // the least code point this sequence's length may carry
};

}  // namespace tarquell
