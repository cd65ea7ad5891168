// Choosing the caller's line from the drop file and opening it.

#include <gtest/gtest.h>

#include "src/line/serial_setup.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

class SerialSetup : public DoorFixture {
protected:
    // The lower-case s keeps this apart from gtest's SetUp hook, so it runs only when a test calls
    // it. Files that the set-up reads, such as COM3.DEF, have to be in place before the call.
    void setUp(std::map<int, std::string> lines, const std::string& lockedSpeed = "NO") {
        DoorSession& s = session();
        for (const auto& [n, text] : lines) s.dropLines[n] = text;
        s.config.lockedSpeed = lockedSpeed;
        setUpSerialLine(s);
    }
};

struct OpenCase {
    const char* dataBits;
    const char* lockedSpeed;
    const char* openText;
};

class OpenText : public SerialSetup, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenText, PortSpeedAndLineSettings) {
    setUp({{1, "COM2:"}, {2, "2400"}, {3, GetParam().dataBits}}, GetParam().lockedSpeed);
    // Comparing the whole list also shows that the line was opened exactly once.
    EXPECT_EQ(fake.line.openTexts, (std::vector<std::string>{GetParam().openText}));
    // The caller's own speed is shown even where a locked speed opens the line: with 9600 locked,
    // the text still says 2400.
    EXPECT_EQ(session().connectShown, "2400");
    EXPECT_EQ(session().mcrPort, 764);
    EXPECT_EQ(session().msrPort, 766);
}

// 8 data bits go with no parity and 7 with even parity, while an empty value drops everything
// after the speed. NO in any mix of case means no lock; 9600 replaces the 2400 in the open text.
INSTANTIATE_TEST_SUITE_P(Settings, OpenText,
                         ::testing::Values(OpenCase{"8", "NO", "COM2:2400,N,8,1,CS,DS,CD"},
                                           OpenCase{"7", "NO", "COM2:2400,E,7,1,CS,DS,CD"},
                                           OpenCase{"", "NO", "COM2:2400"},
                                           OpenCase{"8", "no", "COM2:2400,N,8,1,CS,DS,CD"},
                                           OpenCase{"8", "No", "COM2:2400,N,8,1,CS,DS,CD"},
                                           OpenCase{"8", "9600", "COM2:9600,N,8,1,CS,DS,CD"}));

TEST_F(SerialSetup, ComOneUsesItsFixedRegisters) {
    setUp({{1, "COM1:"}, {2, "19200"}, {3, "8"}});
    EXPECT_EQ(session().mcrPort, 1020);
    EXPECT_EQ(session().msrPort, 1022);
}

TEST_F(SerialSetup, ComThreeReadsItsRegistersFromItsDefinitionFile) {
    // The first line gives the control register and the second the status register, here in
    // hexadecimal with &H. Further lines are not used.
    fake.files.files["COM3.DEF"] = "&H3EC\r\n&H3EE\r\nignored\r\n";
    setUp({{1, "COM3:"}, {2, "2400"}, {3, "8"}});
    EXPECT_EQ(session().mcrPort, 0x3EC);
    EXPECT_EQ(session().msrPort, 0x3EE);
    fake.files.files["COM4.DEF"] = "748\n750\n";
    // A second platform and session keep the COM4 run apart from the COM3 one. Its file has
    // decimal numbers and bare line feeds, so both notations and both line endings are covered.
    FakePlatform other;
    other.files.files = fake.files.files;
    DoorSession s(other.platform());
    s.dropLines[1] = "COM4:";
    setUpSerialLine(s);
    EXPECT_EQ(s.mcrPort, 748);
    EXPECT_EQ(s.msrPort, 750);
}

TEST_F(SerialSetup, BadPortDefinitionFilesAreErrorsThatSayWhy) {
    const std::string notRegisters = " are no UART's modem control and status registers";
    // The pairs accepted for COM1 to COM4 have the status register two above the control register,
    // which itself lies 4 above a multiple of 8, as 1004 = 8 * 125 + 4. So 1004 and 1005 fail by
    // their distance, 1003 and 1005 by their position, and 70000 is beyond 16 bits.
    const struct {
        const char* content;  // nullptr: no file
        int code;
        std::string detail;
    } cases[] = {
        {nullptr, 53, "COM3.DEF"},
        {"&H3EC\r\n", 62, "COM3.DEF line 2 missing"},
        {"", 62, "COM3.DEF line 1 missing"},
        {"70000\r\n70002\r\n", 64, "COM3.DEF: '70000' and '70002'" + notRegisters},
        {"1\r\n2\r\n", 64, "COM3.DEF: '1' and '2'" + notRegisters},
        {"0\r\n0\r\n", 64, "COM3.DEF: '0' and '0'" + notRegisters},
        {"1004\r\n1005\r\n", 64, "COM3.DEF: '1004' and '1005'" + notRegisters},
        {"1003\r\n1005\r\n", 64, "COM3.DEF: '1003' and '1005'" + notRegisters},
        {"1e999\r\n1e999\r\n", 64, "COM3.DEF: '1e999' and '1e999'" + notRegisters},
        {"COM3\r\nIRQ4\r\n", 64, "COM3.DEF: 'COM3' and 'IRQ4'" + notRegisters},
    };
    for (const auto& c : cases) {
        FakePlatform other;
        // A null pointer leaves the file out, while an empty string makes an empty file; the two
        // end in different codes, 53 and 62.
        if (c.content) other.files.files["COM3.DEF"] = c.content;
        DoorSession s(other.platform());
        s.dropLines[1] = "COM3:";
        try {
            setUpSerialLine(s);
            // Without this line a set-up that throws nothing would pass the case unnoticed.
            ADD_FAILURE() << "no error for " << (c.content ? c.content : "a missing file");
        } catch (const DoorError& error) {
            EXPECT_EQ(error.code, c.code) << c.detail;
            EXPECT_EQ(error.file, c.detail);
        }
        // The registers are checked before the channel is opened, so a bad definition file leaves
        // the line untouched.
        EXPECT_TRUE(other.line.openTexts.empty());
    }
}

// Line 1 as BBS packages write it: what the channel is opened with, with
// which registers, or the error.
TEST_F(SerialSetup, LineOneForms) {
    // Letters are folded to upper case and COMn may omit its colon, but FD3 needs one, and COM05
    // is refused for its leading zero. Ports without registers of their own get 4 and 6, the usual
    // offsets counted from address 0.
    const struct {
        const char* line1;
        const char* openText;  // nullptr: local; "" an error
        std::uint16_t mcr;
        std::uint16_t msr;
        int code;
    } cases[] = {
        {"COM1:", "COM1:2400,N,8,1,CS,DS,CD", 1020, 1022, 0},
        {"COM1", "COM1:2400,N,8,1,CS,DS,CD", 1020, 1022, 0},
        {"com2", "COM2:2400,N,8,1,CS,DS,CD", 764, 766, 0},
        {"Com2:", "COM2:2400,N,8,1,CS,DS,CD", 764, 766, 0},
        {"COM0", nullptr, 0, 0, 0},
        {"com0:", nullptr, 0, 0, 0},
        {"com0:stdio", "COM0:STDIO2400,N,8,1,CS,DS,CD", 4, 6, 0},
        {"COM5:", "COM5:2400,N,8,1,CS,DS,CD", 4, 6, 0},
        {"COM5", "COM5:2400,N,8,1,CS,DS,CD", 4, 6, 0},
        {"com17", "COM17:2400,N,8,1,CS,DS,CD", 4, 6, 0},
        {"FD3:", "FD3:2400,N,8,1,CS,DS,CD", 4, 6, 0},
        {"fd0:", "FD0:2400,N,8,1,CS,DS,CD", 4, 6, 0},
        {"LPT1:", "", 0, 0, 64},
        {"", "", 0, 0, 64},
        {"/dev/ttyS0", "", 0, 0, 64},
        {"COM", "", 0, 0, 64},
        {"COM05", "", 0, 0, 64},
        {"COM1::", "", 0, 0, 64},
        {" COM1", "", 0, 0, 64},
        {"FD3", "", 0, 0, 64},
        {"COM1:9600", "", 0, 0, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line1);
        FakePlatform other;
        DoorSession s(other.platform());
        s.dropLines[1] = c.line1;
        s.dropLines[2] = "2400";
        s.dropLines[3] = "8";
        s.config.lockedSpeed = "NO";
        try {
            setUpSerialLine(s);
            // Reached only when nothing was thrown, so a case that expects code 64 fails here.
            EXPECT_EQ(c.code, 0);
        } catch (const DoorError& error) {
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.file, "drop-file line 1: " + quotedValue(c.line1) + " is no port");
        }
        // The null pointer has to be ruled out first, because the next branch reads the text's
        // first character.
        if (c.openText == nullptr) {
            EXPECT_TRUE(s.localMode);
            EXPECT_TRUE(other.line.openTexts.empty());
        } else if (*c.openText == 0) {
            EXPECT_TRUE(other.line.openTexts.empty());
        } else {
            EXPECT_FALSE(s.localMode);
            EXPECT_EQ(other.line.openTexts, (std::vector<std::string>{c.openText}));
            EXPECT_EQ(s.mcrPort, c.mcr);
            EXPECT_EQ(s.msrPort, c.msr);
        }
    }
}

TEST_F(SerialSetup, StandardStreamsAreARemoteLine) {
    setUp({{1, "COM0:STDIO"}, {2, "38400"}, {3, "8"}, {20, "GR"}});
    EXPECT_FALSE(session().localMode);
    // Standard streams open like a port, but no colon follows the name, so the speed comes
    // directly after STDIO.
    EXPECT_EQ(fake.line.openTexts, (std::vector<std::string>{"COM0:STDIO38400,N,8,1,CS,DS,CD"}));
    EXPECT_EQ(session().connectShown, "38400");
    EXPECT_FALSE(session().ansiColors[0].empty());
}

TEST_F(SerialSetup, ComZeroIsLocalWithoutAColourTable) {
    setUp({{1, "COM0:"}, {2, "2400"}, {20, "GR"}});
    EXPECT_TRUE(session().localMode);
    EXPECT_EQ(session().connectShown, "Local");
    EXPECT_TRUE(session().ansiColors[0].empty());
    EXPECT_TRUE(fake.line.openTexts.empty());
}

TEST_F(SerialSetup, GraphicsLineChoosesTheColourTableExactly) {
    // Only the exact text GR fills the table; lower case, a trailing blank or an empty line leaves
    // it empty. One entry, number 11, stands in for the whole table.
    for (const char* graphics : {"GR", "NG", "gr", "GR ", ""}) {
        FakePlatform other;
        DoorSession s(other.platform());
        s.dropLines[1] = "COM1:";
        s.dropLines[20] = graphics;
        setUpSerialLine(s);
        EXPECT_EQ(s.ansiColors[11], std::string(graphics) == "GR" ? "\x1b[0;1;41m" : "") << graphics;
    }
}

}  // namespace
}  // namespace tarquell::testing
