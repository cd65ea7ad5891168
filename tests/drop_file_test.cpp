/*
 * Checks how the text of a drop file becomes an array of 81 strings, indexed by line number.
 * parseDropFile puts the lines into their slots as they stand; parseDoor32File reads another
 * layout and puts its values into the slots where DOOR.SYS has them, so both results are read
 * alike. namesDoor32File tells from the path whether that other layout applies. Small helpers
 * build the file text, and most cases sit in tables of input and expected slots.
 */
#include "src/startup/drop_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarquell {
namespace {

// Lines "line 1", "line 2", ... each followed by `lineEnd`.
std::string numberedLines(int count, const std::string& lineEnd) {
    std::string content;
    for (int n = 1; n <= count; ++n) content += "line " + std::to_string(n) + lineEnd;
    return content;
}

// Line numbers start at 1, so slot 0 stays empty. Lines beyond the eightieth have no slot and are
// dropped.
void expectSlots(const std::array<std::string, 81>& slots, int filled) {
    EXPECT_EQ(slots[0], "");
    for (int n = 1; n <= 80; ++n)
        EXPECT_EQ(slots[n], n <= filled ? "line " + std::to_string(n) : "") << "slot " << n;
}

TEST(DropFile, LinesFillTheirSlotsAndTheRestStayEmpty) {
    const struct {
        std::string content;
        int filled;
    } cases[] = {
        {"", 0},
        {numberedLines(52, "\r\n"), 52},
        {numberedLines(52, "\n"), 52},
        {numberedLines(52, "\r"), 52},
        {numberedLines(51, "\r\n") + "line 52", 52},  // last line without line end
        {numberedLines(80, "\r\n"), 80},
        {numberedLines(100, "\r\n"), 80},
        {numberedLines(100, "\n") + std::string(1'000'000, 'z'), 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filled);
        expectSlots(parseDropFile(c.content), c.filled);
    }
}

TEST(DropFile, LinesAreKeptExactlyAsRead) {
    const auto slots = parseDropFile("COM1:\r\n  38400  \r\n\r\ngr \r\n\tName\x01\xff\r\nlast\t");
    EXPECT_EQ(slots[1], "COM1:");
    EXPECT_EQ(slots[2], "  38400  ");
    EXPECT_EQ(slots[3], "");
    EXPECT_EQ(slots[4], "gr ");
    EXPECT_EQ(slots[5], "\tName\x01\xff");
    EXPECT_EQ(slots[6], "last\t");
    EXPECT_EQ(slots[7], "");
}

TEST(Door32File, IsChosenByItsFileNameInAnyCase) {
    // Only the part after the last slash counts, and it must match as a whole: a folder called
    // DOOR32.SYS does not change how the DOOR.SYS inside it is read.
    const struct {
        const char* path;
        bool door32;
    } cases[] = {
        {"DOOR32.SYS", true},     {"door32.sys", true},       {"/bbs/node1/Door32.Sys", true},
        {"DOOR.SYS", false},      {"/bbs/DOOR32.SYS/DOOR.SYS", false}, {"XDOOR32.SYS", false},
        {"DOOR32.SYS.bak", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(namesDoor32File(c.path), c.door32) << c.path;
}

// The eleven DOOR32.SYS lines, given as comm type, handle, baud rate and
// emulation, each followed by `pad` (the trailing blanks some writers leave).
std::string door32(const std::string& commType, const std::string& handle, const std::string& baud,
                   const std::string& emulation, const std::string& lineEnd = "\r\n",
                   const std::string& pad = "") {
    const std::string lines[] = {commType, handle, baud, "Mystic 1.12", "17", "Ann Caller", "annie",
                                 "65535", "42", emulation, "3"};
    std::string content;
    // The pad also follows the name, the level and the time, so their expected values show that
    // trailing blanks are dropped.
    for (const std::string& line : lines) content += line + pad + lineEnd;
    return content;
}

TEST(Door32File, MapsOntoTheDoorSysLines) {
    // Comm type 0 gives COM0:, while types 1 and 2 give FD, the handle as a plain number and a
    // colon, so " 007 " becomes FD7:. An unknown type, or a handle that is empty, negative, not a
    // number or too large, leaves slot 1 empty while the other slots are still filled. Emulations
    // 1 to 4 give GR; 0, "00", an empty line and a word give NG.
    const struct {
        std::string content;
        std::string port, speed, graphics;
    } cases[] = {
        {door32("0", "0", "0", "1"), "COM0:", "0", "GR"},               // local
        {door32("1", "4", "38400", "1"), "FD4:", "38400", "GR"},        // serial device on descriptor 4
        {door32("2", "3", "115200", "0"), "FD3:", "115200", "NG"},      // telnet socket on descriptor 3
        {door32("2", "12", "0", "4", "\n"), "FD12:", "0", "GR"},       // LF line ends, MAX emulation
        {door32(" 2 ", " 007 ", "19200", " 2 ", "\r"), "FD7:", "19200", "GR"},  // blanks, CR line ends
        {door32("2", "3", "38400", "1", "\r\n", "  "), "FD3:", "38400", "GR"},    // trailing blanks
        {door32("1", "4", "\t57600", "0", "\n", " \t"), "FD4:", "57600", "NG"},
        {door32("2", "3", "57600", "3"), "FD3:", "57600", "GR"},        // RIP
        {door32("2", "3", "57600", ""), "FD3:", "57600", "NG"},
        {door32("2", "3", "57600", "ANSI"), "FD3:", "57600", "NG"},
        {door32("2", "3", "57600", "00"), "FD3:", "57600", "NG"},
        {door32("3", "3", "57600", "1"), "", "57600", "GR"},            // unknown comm type
        {door32("", "3", "57600", "1"), "", "57600", "GR"},
        {door32("2", "", "57600", "1"), "", "57600", "GR"},             // no handle
        {door32("2", "-1", "57600", "1"), "", "57600", "GR"},
        {door32("2", "3x", "57600", "1"), "", "57600", "GR"},
        {door32("2", "99999999999", "57600", "1"), "", "57600", "GR"},
        {door32("1", "COM1", "57600", "1"), "", "57600", "GR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        const auto slots = parseDoor32File(c.content);
        EXPECT_EQ(slots[1], c.port);
        EXPECT_EQ(slots[2], c.speed);
        EXPECT_EQ(slots[3], "8");
        EXPECT_EQ(slots[10], "Ann Caller");
        EXPECT_EQ(slots[15], "65535");
        EXPECT_EQ(slots[19], "42");
        EXPECT_EQ(slots[20], c.graphics);
        // Slots without a source line must stay empty, among them 32, where DOOR.SYS has the birth
        // date.
        for (int n = 0; n <= 80; ++n) {
            const bool mapped = n == 1 || n == 2 || n == 3 || n == 10 || n == 15 || n == 19 || n == 20;
            if (!mapped) {
                EXPECT_EQ(slots[n], "") << "slot " << n;
            }
        }
    }
}

TEST(Door32File, MissingLinesStayEmpty) {
    const auto none = parseDoor32File("");
    EXPECT_EQ(none[1], "");  // no comm type: no port
    EXPECT_EQ(none[20], "NG");
    EXPECT_EQ(none[3], "8");
    for (int n : {2, 10, 15, 19, 32}) EXPECT_EQ(none[n], "") << n;

    const auto short_ = parseDoor32File("2\r\n5\r\n38400\r\nBBS\r\n1\r\nBo Caller");
    EXPECT_EQ(short_[1], "FD5:");
    EXPECT_EQ(short_[2], "38400");
    EXPECT_EQ(short_[10], "Bo Caller");
    EXPECT_EQ(short_[15], "");
    EXPECT_EQ(short_[19], "");
    EXPECT_EQ(short_[20], "NG");
}

}  // namespace
}  // namespace tarquell
