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

}  // namespace
}  // namespace tarquell
