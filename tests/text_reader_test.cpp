/*
 * Checks how TextReader cuts a text into lines and items, and where it stops. The tables go
 * through allLines and allItems, which read each content to its end with a fresh reader, so no row
 * affects the next. The later tests drive a reader by hand, because their results depend on the
 * order of calls: lines and items move one shared position, and the line number follows it.
 */
#include "src/common/text_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/door_error.hpp"

namespace tarquell {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

// Asks atEnd before each read, since readLine at the end throws. Empty content so gives an empty
// list, and a final line end adds no empty line.
Texts allLines(const std::string& content) {
    TextReader reader(content);
    Texts lines;
    while (!reader.atEnd()) lines.push_back(reader.readLine());
    return lines;
}

Texts allItems(const std::string& content) {
    TextReader reader(content);
    Texts items;
    while (!reader.atEnd()) items.push_back(reader.readItem());
    return items;
}

TEST(TextReader, LinesEndAtCrAtCrLfAndAtLfAlone) {
    // CR LF is one end but LF CR is two: "a\n\rb" gives a, an empty line and b. The s suffix keeps
    // the bytes after a NUL, which a plain literal would lose on its way into std::string.
    const struct {
        std::string content;
        Texts lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"\r\n", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"  padded  \r\n", {"  padded  "}},
        {"a,b c\r\n", {"a,b c"}},
        {"nul\0inside\r\n\xff\x7f"s, {"nul\0inside"s, "\xff\x7f"}},
    };
    for (const auto& c : cases) EXPECT_EQ(allLines(c.content), c.lines) << testing::PrintToString(c.content);
}

TEST(TextReader, ItemsEndAtCommaBlankOrLineEnd) {
    // Blanks around a comma belong to that one separator, while a second comma or line end closes
    // an empty item. "10," is at its end after one read; "10,   " still has blanks left, so a
    // second read returns an empty item.
    const struct {
        std::string content;
        Texts items;
    } cases[] = {
        {"10", {"10"}},
        {"10,20,30", {"10", "20", "30"}},
        {"10, 20, 30", {"10", "20", "30"}},
        {"10 20 30", {"10", "20", "30"}},
        {"10 , 20", {"10", "20"}},
        {"10   ,   20", {"10", "20"}},
        {"10 \r\n20", {"10", "20"}},
        {"10\r\n20\n30\r40", {"10", "20", "30", "40"}},
        {"10\r\n20\r\n", {"10", "20"}},
        {"10 ", {"10"}},
        {"   10", {"10"}},
        {"10,,20", {"10", "", "20"}},
        {"10\r\n\r\n20", {"10", "", "20"}},
        {"10\r\n20\r\n\r\n", {"10", "20", ""}},
        {"10\r\r\n20", {"10", "", "20"}},
        {"10,\r\n20", {"10", "", "20"}},
        {",", {""}},
        {"10,", {"10"}},
        {"10,   ", {"10", ""}},
        {"\r\n", {""}},
        {"\t10\t,x", {"10", "x"}},
        {"10\t20 \t 30", {"10", "20", "30"}},
        {"a\0b c"s, {"a\0b"s, "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(allItems(c.content), c.items) << testing::PrintToString(c.content);
}

// A DOS editor ends a file with Ctrl-Z; nothing from it on is read.
TEST(TextReader, TheTextEndsAtItsFirstCtrlZ) {
    // "\x1a" stands apart from "10\r\n" because a hex escape would take the digits after it as its
    // own.
    const struct {
        std::string content;
        Texts lines;
        Texts items;
    } cases[] = {
        {"10\r\n20\r\n\x1a", {"10", "20"}, {"10", "20"}},
        {"10\r\n20\x1a", {"10", "20"}, {"10", "20"}},
        {"10\x1a\r\n20\r\n", {"10"}, {"10"}},
        {"\x1a", {}, {}},
        {"\x1a" "10\r\n", {}, {}},
        {"a b\r\n\x1a\x1a\r\nc", {"a b"}, {"a", "b"}},
        {"10,\x1a", {"10,"}, {"10"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allLines(c.content), c.lines) << testing::PrintToString(c.content);
        EXPECT_EQ(allItems(c.content), c.items) << testing::PrintToString(c.content);
    }
}

TEST(TextReader, LinesAndItemsShareOnePosition) {
    const std::string content = "LEVELS\r\n10 20\n30";
    TextReader reader(content);
    EXPECT_EQ(reader.readLine(), "LEVELS");
    EXPECT_EQ(reader.readItem(), "10");
    // Reading the item 10 also took the blank after it, so the rest of the line is "20" without a
    // leading blank.
    EXPECT_EQ(reader.readLine(), "20");
    EXPECT_EQ(reader.readItem(), "30");
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextReader, LineNumberCountsEveryFormOfLineEnd) {
    const std::string content = "a\r\nb\nc\rd\r\r\n10, 20\r\n30";
    TextReader reader(content);
    for (int line = 1; line <= 4; ++line) {
        EXPECT_EQ(reader.lineNumber(), line);
        reader.readLine();
    }
    reader.readLine();  // the empty line 5
    EXPECT_EQ(reader.lineNumber(), 6);
    reader.readItem();
    EXPECT_EQ(reader.lineNumber(), 6);
    reader.readItem();
    EXPECT_EQ(reader.lineNumber(), 7);
}

TEST(TextReader, ReadingAtTheEndIsInputPastEnd) {
    for (const std::string content : {"", "one\r\n", "one"}) {
        TextReader lines(content);
        while (!lines.atEnd()) lines.readLine();
        try {
            // A try block rather than EXPECT_THROW, so that the error's code can be checked as
            // well as its type.
            lines.readLine();
            ADD_FAILURE() << "readLine at the end of " << testing::PrintToString(content);
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, errors::inputPastEnd);
        }
        TextReader items(content);
        while (!items.atEnd()) items.readItem();
        try {
            items.readItem();
            ADD_FAILURE() << "readItem at the end of " << testing::PrintToString(content);
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, errors::inputPastEnd);
        }
    }
}

TEST(TextReader, ALineOfTenMegabytesIsReadWhole) {
    std::string longLine(10'000'000, 'x');
    // A NUL halfway shows that neither read stops at one. With no comma or blank in it, the line
    // is also a single item.
    longLine[5'000'000] = '\0';
    const std::string content = longLine + "\nnext";
    EXPECT_EQ(allLines(content), (Texts{longLine, "next"}));
    EXPECT_EQ(allItems(content), (Texts{longLine, "next"}));
}

}  // namespace
}  // namespace tarquell
