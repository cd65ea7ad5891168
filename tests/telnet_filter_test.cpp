// The telnet protocol between the caller's socket and the door.

#include "src/platform/caller_line/telnet_filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarquell {
namespace {

using namespace std::string_literals;

// A char, not an int, so that it can be appended to a std::string and compared with its bytes.
constexpr char iac = '\xff';

// Shows that a command may break off anywhere between reads. With "a\xff" then "\xfd\x01b", the
// 'a' passes, the 255 waits, the next two bytes complete the command and 'b' passes, giving "ab".
// Literals are split after some escapes because a following letter such as b would be read as
// another hex digit, and the s suffix keeps NUL bytes that a plain literal would end at.
TEST(TelnetFilter, OnlyTheCallersKeysComeThrough) {
    const struct {
        const char* name;
        std::vector<std::string> arrivals;  // as recv() gave them
        std::string keys;
    } cases[] = {
        {"plain keys", {"abc"}, "abc"},
        {"negotiations", {"a\xff\xfd\x01\xff\xfb\x1f" "b\xff\xfc\x03\xff\xfe\x22"s}, "ab"},
        {"window size subnegotiation", {"\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0x"s}, "x"},
        {"a command split over two reads", {"a\xff", "\xfd\x01" "b"}, "ab"},
        {"a subnegotiation split", {"\xff\xfa\x1f\x00"s, "\x50\x00\x18\xff"s, "\xf0z"s}, "z"},
        {"byte 255 sent doubled", {"\xff\xff"}, "\xff"},
        {"CR NUL", {"y\r\0n"s}, "y\rn"},
        {"CR LF", {"y\r\nn"}, "y\rn"},
        {"CR then NUL in the next read", {"\r", "\0"s}, "\r"},
        {"only one follower dropped", {"\r\n\n"}, "\r\n"},
        {"CR CR", {"\r\r\0"s}, "\r\r"},
        {"LF or NUL alone stay", {"\n\0"s}, "\n\0"s},
        {"no-operation and go-ahead commands", {"\xff\xf1q\xff\xf9"}, "q"},
        // Subnegotiations, followed by the door itself.
        {"longer than libtelnet keeps", {"\xff\xfa\x18" + std::string(20000, 'x') + "\xff\xf0k"}, "k"},
        {"IAC SB split between IAC and SB", {"q\xff", "\xfa\x18" "ab\xff\xf0r"}, "qr"},
        {"escaped 255 inside", {"\xff\xfa\x18\xff\xff\xf0\xff\xf0" "c"}, "c"},
        {"IAC and a command inside ends it", {"\xff\xfa\x18" "a\xff\xf1" "b"}, "b"},
        {"IAC and a new IAC SB inside", {"\xff\xfa\x18" "a\xff\xfa\x1f" "b\xff\xf0" "d"}, "d"},
        {"an option byte 255", {"\xff\xfb\xff" "e\xff\xfa\xff" "f\xff\xf0g"}, "eg"},
        // zlib's "hello": the door never inflates, so the bytes come as they are.
        {"a COMPRESS2 start", {"\xff\xfa\x56\xff\xf0" "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15"s},
         "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15"s},
        {"a COMPRESS start", {"\xff\xfa\x55\xff\xf0" "\x78\x9c"s}, "\x78\x9c"},
    };
    for (const auto& c : cases) {
        // A new filter for each case, since an unfinished command or a CR at the end of one read
        // affects the next.
        TelnetFilter filter;
        std::string keys;
        // takeIncoming() appends, so keys ends up with the output of the whole sequence of reads.
        for (const std::string& bytes : c.arrivals) filter.takeIncoming(bytes, keys);
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

// Byte 255 comes last in the 256 bytes, so doubling it adds exactly one byte at the end, 257 in
// all. CR, LF and NUL must pass unchanged.
TEST(TelnetFilter, OutputDoublesByte255AndNothingElse) {
    TelnetFilter filter;
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(filter.framed(every), every + iac);
    EXPECT_EQ(filter.framed("\xff\xff"), "\xff\xff\xff\xff");
    EXPECT_EQ(filter.framed(""), "");
}

// The BBS negotiated already: an answer would change the client's echo.
TEST(TelnetFilter, NegotiationsGetNoAnswer) {
    TelnetFilter filter;
    std::string keys;
    // Five commands of three bytes each. The last one's option byte is NUL, which must be
    // swallowed with its command and not turn up as a key.
    filter.takeIncoming("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfe\x00"s, keys);
    EXPECT_EQ(filter.framed("ok"), "ok");  // nothing queued for the socket besides the text
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace tarquell
