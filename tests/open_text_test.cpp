#include "src/platform/caller_line/open_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/door_error.hpp"

namespace tarquell {
namespace {

struct ValidCase {
    std::string text;
    OpenSettings expected;
};

struct InvalidCase {
    std::string text;
    int code;
};

void expectSettings(const OpenSettings& got, const OpenSettings& want, const std::string& text) {
    EXPECT_EQ(got.port, want.port) << text;
    EXPECT_EQ(got.standardStreams, want.standardStreams) << text;
    EXPECT_EQ(got.speed, want.speed) << text;
    EXPECT_EQ(got.parity, want.parity) << text;
    EXPECT_EQ(got.dataBits, want.dataBits) << text;
    EXPECT_EQ(got.stopBits, want.stopBits) << text;
    EXPECT_EQ(got.descriptorNamed, want.descriptorNamed) << text;
}

TEST(OpenText, ValidTextsGiveTheirSettings) {
    const std::vector<ValidCase> cases = {
        // The texts the door's serial set-up builds.
        {"COM2:2400,N,8,1,CS,DS,CD", {2, false, 2400, 'N', 8, 1}},
        {"COM1:9600,E,7,1,CS,DS,CD", {1, false, 9600, 'E', 7, 1}},
        {"COM1:115200,N,8,1,CS,DS,CD", {1, false, 115200, 'N', 8, 1}},
        {"COM4:38400,N,8,1,cs,ds,cd", {4, false, 38400, 'N', 8, 1}},
        // Empty or missing fields take the defaults: 300, E, 7, 1.
        {"COM3:2400", {3, false, 2400, 'E', 7, 1}},
        {"COM1:", {1, false, 300, 'E', 7, 1}},
        {"COM1:,,8", {1, false, 300, 'E', 8, 1}},
        {"COM1:1200,,,2", {1, false, 1200, 'E', 7, 2}},
        // Every combination of frame is allowed.
        {"COM1:1200,O,5,2", {1, false, 1200, 'O', 5, 2}},
        {"COM1:9600,E,8,1", {1, false, 9600, 'E', 8, 1}},
        {"COM1:9600,N,7,1", {1, false, 9600, 'N', 7, 1}},
        {"COM2:2400,S,8,1", {2, false, 2400, 'S', 8, 1}},
        {"COM2:2400,M,6,1", {2, false, 2400, 'M', 6, 1}},
        {"COM2:2400,n,8,1", {2, false, 2400, 'N', 8, 1}},
        // The lowest and the highest rate termios knows.
        {"COM1:50", {1, false, 50, 'E', 7, 1}},
        {"COM1:4000000,N,8", {1, false, 4000000, 'N', 8, 1}},
        {"COM1:0019200,N,8", {1, false, 19200, 'N', 8, 1}},
        // Every option, with and without values, in any order and case.
        {"COM1:2400,N,8,1,TB2048,rb512,BIN,asc,OP,op0,Pe,LF,CD1000,DS0,CS65535,RS,cs",
         {1, false, 2400, 'N', 8, 1}},
        // The caller on the standard streams; the rest of the text is ignored.
        {"COM0:STDIO", {0, true, 300, 'E', 7, 1}},
        {"COM0:STDIO,N,8,1,XX", {0, true, 300, 'E', 7, 1}},
        // From 5 up a port number is a descriptor handed down unless the
        // environment names a device; FDn: is always one, 0 included.
        {"COM5:2400,N,8,1,CS,DS,CD", {5, false, 2400, 'N', 8, 1}},
        {"COM12:", {12, false, 300, 'E', 7, 1}},
        {"FD3:38400,N,8,1", {3, false, 38400, 'N', 8, 1, true}},
        {"FD0:", {0, false, 300, 'E', 7, 1, true}},
        // Any run of digits: a line that only shows its speed takes any, a
        // DOOR32.SYS socket's 0 too; a port that sets it checks the range.
        {"FD5:0,N,8,1", {5, false, 0, 'N', 8, 1, true}},
        {"COM1:0,N,8,1,CS,DS,CD", {1, false, 0, 'N', 8, 1}},
        {"COM5:0", {5, false, 0, 'E', 7, 1}},
        {"COM1:49", {1, false, 49, 'E', 7, 1}},
        {"FD5:4000001", {5, false, 4000001, 'E', 7, 1, true}},
        {"COM1:99999999999999999999999", {1, false, largestSpeedValue, 'E', 7, 1}},
        // Connect speeds without a termios constant.
        {"COM1:14400,N,8,1", {1, false, 14400, 'N', 8, 1}},
        {"COM2:28800", {2, false, 28800, 'E', 7, 1}},
        {"COM1:33600,N,8", {1, false, 33600, 'N', 8, 1}},
    };
    for (const ValidCase& c : cases) {
        try {
            expectSettings(parseOpenText(c.text), c.expected, c.text);
        } catch (const DoorError& e) {
            ADD_FAILURE() << c.text << ": DoorError " << e.code;
        }
    }
}

TEST(OpenText, InvalidTextsGiveTheirErrors) {
    const std::vector<InvalidCase> cases = {
        // Not a port: the name is exact.
        {"COM1", 64},
        {"COM05:", 64},
        {"COM:", 64},
        {"FD:", 64},
        {"FD-1:", 64},
        {"fd3:", 64},
        {"COM99999999999:", 64},
        {"com1:2400", 64},
        {"COM0:", 64},
        {"COM0:STDI", 64},
        {"", 64},
        {" COM1:2400", 64},
        {"COM1;2400", 64},
        {"LPT1:", 64},
        // A field out of range.
        {"COM1:abc", 5},
        {"FD5:abc", 5},
        {"COM1:-2400", 5},
        {"COM1: 2400", 5},
        {"COM1:2400.5", 5},
        {"COM1:2400,X", 5},
        {"COM1:2400,NE", 5},
        {"COM1:2400,N,9", 5},
        {"COM1:2400,N,4", 5},
        {"COM1:2400,N,08", 5},
        {"COM1:2400,N,8,3", 5},
        {"COM1:2400,N,8,0", 5},
        {"COM1:2400,N,8,1.5", 5},
        {"COM1:2400,N,8,1,ZZ", 5},
        {"COM1:2400,N,8,1,CS,ZZ", 5},
        {"COM1:2400,N,8,1,CSX", 5},
        {"COM1:2400,N,8,1,CS65536", 5},
        {"COM1:2400,N,8,1,RS5", 5},
        {"COM1:2400,N,8,1,ASCII", 5},
        {"COM1:2400,N,8,1,", 5},
        {"COM1:2400,N,8,1,,CS", 5},
    };
    for (const InvalidCase& c : cases) {
        try {
            parseOpenText(c.text);
            ADD_FAILURE() << c.text << ": parsed";
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, c.code) << c.text;
        }
    }
}

TEST(OpenText, TermiosHasConstantsForItsRatesOnly) {
    const long rates[] = {50,     75,     110,    134,     150,     200,     300,     600,     1200,    1800,
                          2400,   4800,   9600,   19200,   38400,   57600,   115200,  230400,  460800,  500000,
                          576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
    for (const long rate : rates) {
        EXPECT_TRUE(termiosSpeed(rate).has_value()) << rate;
        for (const long neighbour : {rate - 1, rate + 1}) EXPECT_FALSE(termiosSpeed(neighbour).has_value()) << neighbour;
    }
}

}  // namespace
}  // namespace tarquell
