#include "src/platform/console/utf8_keys.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "src/platform/console/cp437.hpp"

namespace tarquell {

namespace {

// Characters that code page 437's glyphs were also used for.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 12> lookAlikes = {{
    {0x03B2, 0xE1},  // Greek beta: sharp s
    {0x2211, 0xE4},  // n-ary sum: Greek capital sigma
    {0x03BC, 0xE6},  // Greek mu: micro sign
    {0x2126, 0xEA},  // ohm sign: Greek capital omega
    {0x00F0, 0xEB},  // eth: Greek delta
    {0x03D5, 0xED},  // phi symbol: Greek phi
    {0x2205, 0xED},  // empty set
    {0x2300, 0xED},  // diameter sign
    {0x00F8, 0xED},  // o with stroke
    {0x2208, 0xEE},  // element of: Greek epsilon
    {0x20AC, 0xEE},  // euro sign
    {0x00A0, 0xFF},  // no-break space
}};

// The code point of a glyph's UTF-8 text (one character each).
char32_t codePointOfGlyph(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return lead;
    const int continuations = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t value = lead & (0x3F >> continuations);
    for (int i = 1; i <= continuations; ++i) value = value << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    return value;
}

}  // namespace

std::optional<std::uint8_t> cp437ByteOf(char32_t codePoint) {
    if (codePoint < 0x80) return std::nullopt;
    // 0xFF's glyph is a plain blank on the sysop's screen: only its look-alike finds it.
    for (unsigned byte = 0x80; byte < 0xFF; ++byte) {
        if (codePointOfGlyph(cp437ToUtf8(static_cast<std::uint8_t>(byte))) == codePoint)
            return static_cast<std::uint8_t>(byte);
    }
    for (const auto& [alike, byte] : lookAlikes) {
        if (alike == codePoint) return byte;
    }
    return std::nullopt;
}

std::optional<Utf8Lead> utf8Lead(std::uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return Utf8Lead{1, static_cast<char32_t>(byte & 0x1F), 0x80};
    if (byte >= 0xE0 && byte <= 0xEF) return Utf8Lead{2, static_cast<char32_t>(byte & 0x0F), 0x800};
    if (byte >= 0xF0 && byte <= 0xF4) return Utf8Lead{3, static_cast<char32_t>(byte & 0x07), 0x10000};
    return std::nullopt;
}

bool isWholeCodePoint(char32_t codePoint, char32_t least) {
    return codePoint >= least && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

std::optional<std::uint8_t> Utf8KeyDecoder::take(std::uint8_t byte) {
    const bool continuation = (byte & 0xC0) == 0x80;
    if (continuation) {
        if (remaining_ == 0) return std::nullopt;  // stray
        codePoint_ = codePoint_ << 6 | (byte & 0x3F);
        if (--remaining_ > 0) return std::nullopt;
        return isWholeCodePoint(codePoint_, least_) ? cp437ByteOf(codePoint_) : std::nullopt;
    }
    remaining_ = 0;  // whatever was begun is cut short
    if (byte < 0x80) return byte;
    if (const std::optional<Utf8Lead> lead = utf8Lead(byte)) {
        remaining_ = lead->continuations;
        codePoint_ = lead->bits;
        least_ = lead->least;
    }
    return std::nullopt;
}

}  // namespace tarquell
