/*
 * Checks how text is read as a double, how a double is rounded to a 16- or 32-bit integer, and how
 * roundedDown compares with std::floor. Tables of text and expected value go through one shared
 * helper, while inputs that must fail go through wrappers that turn a thrown DoorError into its
 * code. numberFromText takes the number at the front of a text and gives 0 when there is none;
 * numberFromWholeText gives nullopt when anything is left over. In both, a number too large for a
 * double throws errors::overflow. The tests share no state, so their order does not matter.
 */
#include "src/common/number_from_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/rounded_down.hpp"
#include "src/door_error.hpp"

namespace tarquell {
namespace {

using namespace std::string_literals;

// The text is a std::string so that a case written with the s suffix can carry a NUL byte; a plain
// literal would end there.
struct TextCase {
    std::string text;
    double expected;
};

// EXPECT_DOUBLE_EQ accepts values up to 4 units in the last place apart, so this suits tables
// about syntax. Tests of exact rounding compare with EXPECT_EQ instead.
void expectValues(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) EXPECT_DOUBLE_EQ(numberFromText(c.text), c.expected) << '"' << c.text << '"';
}

// Gives 0 when nothing is thrown, so a missing overflow shows up as a wrong code. An exception of
// another type passes through and fails the test.
int overflowCode(std::string_view text) {
    try {
        numberFromText(text);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

// D marks an exponent just as E does. The exponent takes whole digits only: "12e3.5" is 12 * 10^3
// = 12000 and reading ends at the second point.
TEST(NumberFromText, DecimalNumbers) {
    expectValues({
        {"30", 30},          {"2.5", 2.5},       {"-2.5", -2.5},     {"+7", 7},
        {".5", 0.5},         {"5.", 5},          {"007", 7},         {"0.0025", 0.0025},
        {"1e3", 1000},       {"1E3", 1000},      {"1d3", 1000},      {"1D-2", 0.01},
        {"2.5e+2", 250},     {"-1.5E-1", -0.15}, {"1.2.3", 1.2},     {"12e3.5", 12000},
    });
}

TEST(NumberFromText, WhatIsSkippedBeforeTheNumber) {
    expectValues({
        {"   42", 42}, {"\t42", 42}, {"\n42", 42}, {" \t\n 42", 42},
        // CR does not lead into a number.
        {"\r42", 0}, {" \r42", 0},
    });
}

// Once a sign or digit has been read, CR is skipped like the other blanks, though it stops the
// reading when it comes first. "2 e - 1" reads as 2 * 10^-1 = 0.2.
TEST(NumberFromText, BlanksInsideTheNumberAreIgnored) {
    expectValues({
        {"1 000", 1000},  {"- 5", -5},     {"1 e 3", 1000}, {"1\t2\n3\r4", 1234},
        {"1 . 5", 1.5},   {"+ \r 5", 5},   {"2 e - 1", 0.2}, {"100   ", 100},
        {"3\r\n4", 34},
    });
}

// An exponent without digits is dropped and the number before it stands: "5e+" is 5, and "1e+-3"
// is 1 because only one sign may follow the e.
TEST(NumberFromText, ReadingStopsAtTheFirstCharacterThatCannotContinue) {
    expectValues({
        {"30 minutes", 30}, {"5e", 5},       {"5e+", 5},      {"5e-x", 5},     {"5 e", 5},
        {"12abc", 12},      {"1,000", 1},    {"5-3", 5},      {"1e2e3", 100},  {"1e+-3", 1},
        {"99%", 99},        {"4\x00" "5"s, 4}, {"7&H10", 7},
    });
}

// A text that must be a number and nothing else reads by the same rule,
// and anything the rule leaves over makes it no number.
TEST(NumberFromWholeText, ReadsOnlyTextsThatAreAllNumber) {
    const TextCase whole[] = {
        {"10", 10},       {" 20 ", 20},   {"\t30\t", 30},  {"-5", -5},     {"20.5", 20.5},
        {"2E1", 20},      {"1e2", 100},   {"1D-2", 0.01},   {"&H10", 16},   {"&h1f", 31},
        {"&17", 15},      {"&O17 ", 15},  {"5.", 5},        {".5", 0.5},    {"+7", 7},
    };
    for (const TextCase& c : whole) {
        const std::optional<double> value = numberFromWholeText(c.text);
        ASSERT_TRUE(value) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(*value, c.expected) << '"' << c.text << '"';
    }
    // Several of these have a value in numberFromText, such as "5e" with 5, but here the unread
    // tail rejects them. "1e999x" gives nullopt and no overflow: the leftover x counts before the
    // size does.
    const std::string leftOver[] = {"1O0", "l00", "2O", "10-20", "1st", "20a", "5e", "5e+", "1.2.3", "&H1G",
                                   "&18", "-&H10", "1,000", "99%", "4\x00" "5"s, "1e999x", "x1"};
    for (const std::string& text : leftOver) {
        EXPECT_EQ(numberFromWholeText(text), std::nullopt) << testing::PrintToString(text);
    }
    try {
        // The trailing blank belongs to the number, so nothing is left over and the size decides:
        // it throws where "1e999x" does not.
        numberFromWholeText("1e999 ");
        ADD_FAILURE() << "a whole number too large reads";
    } catch (const DoorError& e) {
        EXPECT_EQ(e.code, errors::overflow);
    }
}

// One sign at most is taken, and none before &, so "--5" and "-&H10" are both 0. An exponent needs
// digits before it.
TEST(NumberFromText, TextNotBeginningWithANumberIsZero) {
    expectValues({
        {"", 0},  {"none", 0}, {".", 0},  {"-", 0},  {"+", 0},    {"&X", 0}, {"&", 0},
        {"e5", 0}, {"x12", 0}, {"  ", 0}, {"-.", 0}, {"--5", 0},  {"-&H10", 0},
        {".e5", 0}, {"\x00" "5"s, 0},
    });
}

// After & the blanks are not ignored as they are in decimals: "&H 10" is 0. Without a letter the
// digits are octal, so "&178" stops at the 8 and gives 1 * 8 + 7 = 15. "&HFFFF" stays 65535 and
// does not wrap to -1.
TEST(NumberFromText, HexadecimalAndOctal) {
    expectValues({
        {"&H10", 16},  {"&h1f", 31},     {"&HFFFF", 65535}, {"&Hff", 255}, {"&H", 0},
        {"&H 10", 0},  {"&HG", 0},       {"&H1G", 1},       {"&H1.5", 1},  {"  &H10", 16},
        {"&O17", 15},  {"&o17", 15},     {"&17", 15},       {"&O", 0},     {"&O8", 0},
        {"&178", 15},  {"&8", 0},        {"&O 7", 0},       {"&H-1", 0},
    });
}

TEST(NumberFromText, LongHexAndOctalAreWholeNumbersRoundedToDouble) {
    // 2^64 and 2^63 + 2^10 + 1 (which rounds up to 2^63 + 2^11).
    EXPECT_EQ(numberFromText("&H10000000000000000"), std::ldexp(1.0, 64));
    // Doubles just above 2^63 lie 2^11 apart, so 400 hex is the halfway point and 401 is just past
    // it.
    EXPECT_EQ(numberFromText("&H8000000000000401"), std::ldexp(1.0, 63) + std::ldexp(1.0, 11));
    // Exactly halfway between two doubles: the tie goes to the even mantissa.
    EXPECT_EQ(numberFromText("&H8000000000000400"), std::ldexp(1.0, 63));
    // Halfway, but a nonzero digit far beyond the kept bits tips it up.
    EXPECT_EQ(numberFromText("&H8000000000000400" + std::string(40, '0') + "1"),
              (std::ldexp(1.0, 63) + std::ldexp(1.0, 11)) * std::ldexp(1.0, 164));
    // Thirty octal sevens are 90 one bits, 2^90 - 1, which rounds up to 2^90.
    EXPECT_EQ(numberFromText("&O" + std::string(30, '7')), std::ldexp(1.0, 90));
    // Dropped bits in whole steps of 64, and one step plus a part.
    EXPECT_EQ(numberFromText("&H8" + std::string(31, '0')), std::ldexp(1.0, 127));
    // 40 hex digits are 160 bits: 64 kept, 96 dropped, which is one step of 64 and 32 more.
    EXPECT_EQ(numberFromText("&H8" + std::string(39, '0')), std::ldexp(1.0, 159));
    // Leading zeros must not count towards the size, or this 1 would overflow.
    EXPECT_EQ(numberFromText("&H" + std::string(200, '0') + "1"), 1);
    // Largest finite double, then one that rounds to infinity.
    EXPECT_EQ(numberFromText("&H" + std::string(13, 'F') + "8" + std::string(242, '0')),
              std::numeric_limits<double>::max());
    // 14 F digits are 56 one bits, more than the 53 a double holds, so the value rounds up to
    // 2^1024 and is out of range.
    EXPECT_EQ(overflowCode("&H" + std::string(14, 'F') + std::string(242, '0')), errors::overflow);
    EXPECT_EQ(overflowCode("&H1" + std::string(256, '0')), errors::overflow);
    EXPECT_EQ(overflowCode("&O1" + std::string(400, '0')), errors::overflow);
}

TEST(NumberFromText, DecimalConversionIsCorrectlyRounded) {
    EXPECT_EQ(numberFromText("0.1"), 0.1);
    EXPECT_EQ(numberFromText("1.7976931348623157e308"), std::numeric_limits<double>::max());
    EXPECT_EQ(numberFromText("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
    // 2^53 + 1 is halfway between two doubles; digits far beyond decide.
    EXPECT_EQ(numberFromText("9007199254740993"), 9007199254740992.0);
    // The 900 zeros and the 1 are 901 more digits, which e-901 shifts back: the value is
    // 9007199254740993 plus 10^-901, just past halfway, so it rounds up instead of to even.
    EXPECT_EQ(numberFromText("9007199254740993" + std::string(900, '0') + "1e-901"), 9007199254740994.0);
    EXPECT_EQ(numberFromText("1" + std::string(300, '0')), 1e300);
    EXPECT_EQ(numberFromText("0." + std::string(300, '0') + "1e301"), 1.0);
    // Each side of the short way (15 digits, powers of ten to 10^22) and the long one.
    const struct {
        const char* text;
        double expected;
    } exact[] = {
        {"123456789012345", 123456789012345.0}, {"1234567890123456", 1234567890123456.0},
        {"123456789012345e7", 123456789012345e7}, {"-4.35", -4.35}, {"1e22", 1e22}, {"1e23", 1e23},
        {"1e-22", 1e-22}, {"1e-23", 1e-23}, {"0.3", 0.3}, {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"8.589973e9", 8.589973e9}, {"6.02214076e23", 6.02214076e23},
    };
    for (const auto& c : exact) EXPECT_EQ(numberFromText(c.text), c.expected) << c.text;
}

// The value decides, not the exponent as written: "0.001e312" is 1e309 and overflows, while
// "0.01e310" is 1e308 and fits. Exponents too long for a 64-bit integer must not wrap round. Too
// small a value gives 0 without an error.
TEST(NumberFromText, ValuesTooLargeOverflowAndTinyValuesAreZero) {
    for (const std::string& text : std::vector<std::string>{"1e999", "1.8e308", "-1e400", "1" + std::string(400, '0'),
                                   "1e99999999999999999999999", "0.001e312"})
        EXPECT_EQ(overflowCode(text), errors::overflow) << text;
    expectValues({
        {"1e-999", 0}, {"-1e-400", 0}, {"0e99999", 0}, {"0." + std::string(400, '0') + "1", 0},
        {"1e-99999999999999999999999", 0}, {"1e308", 1e308}, {"0.01e310", 1e308},
    });
}

// No time is measured; reading that slows with the square of the length would show only as a very
// long run. In the second case 5 * 10^-1000001 * 10^1000002 gives 50.
TEST(NumberFromText, AMillionDigitsReadInOnePass) {
    const std::string zeros(1'000'000, '0');
    EXPECT_EQ(numberFromText(zeros + "42"), 42);
    EXPECT_EQ(numberFromText("0." + zeros + "5e1000002"), 50);
    EXPECT_EQ(numberFromText("4" + std::string(1'000'000, ' ') + "2"), 42);
    EXPECT_EQ(numberFromText("&H" + zeros + "FF"), 255);
    EXPECT_EQ(numberFromText("1e" + zeros + "3"), 1000);
    EXPECT_EQ(overflowCode(std::string(1'000'000, '9')), errors::overflow);
    EXPECT_EQ(overflowCode("&H" + std::string(1'000'000, 'F')), errors::overflow);
    EXPECT_EQ(numberFromText("." + std::string(1'000'000, '9')), 1.0);
}

int integerOverflowCode(double value) {
    try {
        toInteger16(value);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

// 0.49999999999999994 is the largest double below 0.5. Adding 0.5 and rounding down would give 1
// for it, because the sum itself rounds to 1.0.
TEST(NumberFromTextToInteger16, RoundsToNearestWithTiesToEven) {
    const struct {
        double value;
        int expected;
    } cases[] = {
        {0, 0},        {20.5, 20},     {21.5, 22},     {-0.5, 0},          {0.5, 0},
        {1.5, 2},      {2.5, 2},       {99.5, 100},    {-1.5, -2},         {-2.5, -2},
        {20.4999, 20}, {20.5001, 21},  {-20.5001, -21}, {0.49999999999999994, 0},
        {-7, -7},      {32767, 32767}, {32767.4, 32767}, {-32768, -32768}, {-32768.5, -32768},
        {-1e-300, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(toInteger16(c.value), c.expected) << c.value;
}

// The range applies to the rounded value, so the limits are not symmetric: 32767.5 ties to 32768
// and overflows, while -32768.5 ties to -32768 and fits. NaN must overflow too, although it
// compares false with both limits.
TEST(NumberFromTextToInteger16, OutsideTheRangeOverflows) {
    for (const double value : {32767.5, 32768.0, 40000.0, -32768.5000001, -32769.0, 1e300, -1e300,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(integerOverflowCode(value), errors::overflow) << value;
}

int integer32OverflowCode(double value) {
    try {
        toInteger32(value);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

// 32767.5 and 65535 are ordinary values here. At the ends the ties act as in 16 bits:
// -2147483648.5 fits, 2147483647.5 does not.
TEST(NumberFromTextToInteger32, RoundsLikeToInteger16OverTheWiderRange) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {20.5, 20},           {21.5, 22},           {-2.5, -2},           {32767.5, 32768},
        {40000, 40000},       {65535, 65535},       {65535.5, 65536},     {65534.5, 65534},
        {-32769, -32769},     {2147483647, 2147483647}, {2147483647.4, 2147483647},
        {2147483646.5, 2147483646}, {-2147483648.0, -2147483648}, {-2147483648.5, -2147483648},
    };
    for (const auto& c : cases) EXPECT_EQ(toInteger32(c.value), c.expected) << std::fixed << c.value;
    for (const double value : {2147483647.5, 2147483648.0, 4294967295.0, -2147483648.5000005, -2147483649.0,
                               1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(integer32OverflowCode(value), errors::overflow) << std::fixed << value;
}

TEST(RoundedDown, AgreesWithFloorAcrossTheRange) {
    // From 2^52 on a double has no fraction, so huge - 0.5 is the last value below it that
    // rounding down still changes.
    const double huge = std::ldexp(1.0, 52);
    for (const double value : {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.999, -2.001, 86399.999, 1e15 + 0.5, -1e15 - 0.5,
                               huge - 0.5, -huge + 0.5, huge, -huge, huge * 2 + 2, 1e300, -1e300,
                               std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(roundedDown(value), std::floor(value)) << std::fixed << value;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of a zero needs its own check.
        EXPECT_EQ(std::signbit(roundedDown(value)), std::signbit(std::floor(value))) << value;
    }
    // NaN is unequal even to itself, so it cannot go through the loop above.
    EXPECT_TRUE(std::isnan(roundedDown(std::numeric_limits<double>::quiet_NaN())));
}

// Tells a typed "0" from text that merely reads as 0. The digit may stand anywhere, as in "x1",
// but letters count only after their prefix: the A in "&hA" does, the A in "N/A" does not, and F
// is no octal digit in "&OFF".
TEST(NumberFromText, HoldsNumberDigitTellsANumberFromText) {
    for (const std::string text : {"0", "20.5", "-7", "x1", "&HFF", "&hA", "&O7", "  9"})
        EXPECT_TRUE(holdsNumberDigit(text)) << text;
    for (const std::string text : {"", " ", "ten", "-", "N/A", "&H", "&HXYZ", "&OFF", "\x1b[A"})
        EXPECT_FALSE(holdsNumberDigit(text)) << text;
}

}  // namespace
}  // namespace tarquell
