/*
 * Checks the conversion of CP437 bytes to UTF-8 in two ways: chosen bytes against known
 * characters, then all 256 bytes for their form and width. The second test decodes each text
 * strictly with singleCodePoint and asks the C library how many screen cells the character takes.
 * Widths depend on the locale, so Utf8CharacterType sets C.UTF-8 for the calling thread and puts
 * the former one back at the end.
 */
#include "src/platform/console/cp437.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <locale.h>
#include <optional>
#include <string_view>
#include <vector>
#include <wchar.h>

namespace tarquell {
namespace {

TEST(Cp437, CharacteristicBytes) {
    struct Case {
        int byte;
        std::string_view utf8;
    };
    // Bytes that elsewhere are control codes have visible characters here: 10 is no line feed and
    // 27 no escape.
    const std::vector<Case> cases = {
        {0, " "},    {1, "☺"},    {2, "☻"},    {3, "♥"},    {7, "•"},    {10, "◙"},   {13, "♪"},
        {16, "►"},   {24, "↑"},   {27, "←"},   {29, "↔"},   {31, "▼"},   {32, " "},   {65, "A"},
        {92, "\\"},  {126, "~"},  {127, "⌂"},  {128, "Ç"},  {129, "ü"},  {154, "Ü"},  {158, "₧"},
        {159, "ƒ"},  {164, "ñ"},  {168, "¿"},  {169, "⌐"},  {174, "«"},  {175, "»"},  {176, "░"},
        {178, "▓"},  {179, "│"},  {186, "║"},  {187, "╗"},  {188, "╝"},  {191, "┐"},  {192, "└"},
        {196, "─"},  {197, "┼"},  {200, "╚"},  {201, "╔"},  {205, "═"},  {206, "╬"},  {217, "┘"},
        {218, "┌"},  {219, "█"},  {223, "▀"},  {224, "α"},  {225, "ß"},  {227, "π"},  {230, "µ"},
        {236, "∞"},  {240, "≡"},  {241, "±"},  {248, "°"},  {249, "∙"},  {250, "·"},  {251, "√"},
        {253, "²"},  {254, "■"},  {255, " "},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437ToUtf8(static_cast<std::uint8_t>(c.byte)), c.utf8) << c.byte;
}

// The one code point of `text` when it is exactly one well-formed UTF-8
// sequence (shortest form, no surrogate).
std::optional<char32_t> singleCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The high bits of the first byte give the length. A stray continuation byte, or F8 and above,
    // gives 0 and is refused.
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0                 ? 4
                                                                     : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    // Removes the length marker: for three bytes 0x7F >> 3 is 0x0F, which leaves 2 of a lead byte
    // E2. With 98 and BA behind it the loop makes 0x98 and then 0x263A.
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto continuation = static_cast<unsigned char>(text[i]);
        if ((continuation & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    // Indexed by length: a smaller value would have fitted a shorter sequence, as C0 80 does for
    // 0.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF) return std::nullopt;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return std::nullopt;
    return codePoint;
}

// The C.UTF-8 character type for this thread while it lives.
class Utf8CharacterType {
public:
    Utf8CharacterType() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (available()) before_ = uselocale(locale_);
    }
    ~Utf8CharacterType() {
        if (!available()) return;
        // The thread must leave the locale before it is freed.
        uselocale(before_);
        freelocale(locale_);
    }
    bool available() const { return locale_ != static_cast<locale_t>(0); }

private:
    locale_t locale_;
    locale_t before_{};
};

TEST(Cp437, EveryByteIsOnePrintableCharacterOfWidthOne) {
    const Utf8CharacterType utf8;
    // In the plain C locale wcwidth can give -1 for characters outside ASCII, so the test stops
    // here.
    ASSERT_TRUE(utf8.available()) << "the C.UTF-8 locale is needed to measure widths";
    for (int byte = 0; byte < 256; ++byte) {
        const std::string_view text = cp437ToUtf8(static_cast<std::uint8_t>(byte));
        const std::optional<char32_t> codePoint = singleCodePoint(text);
        ASSERT_TRUE(codePoint.has_value()) << "byte " << byte;
        // Control characters would give -1, combining ones 0 and wide ones 2, and each would shift
        // the columns after it.
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(*codePoint)), 1) << "byte " << byte;
    }
}

}  // namespace
}  // namespace tarquell
