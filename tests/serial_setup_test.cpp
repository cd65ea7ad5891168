// Choosing the caller's line from the drop file and opening it.

#include <gtest/gtest.h>

#include "src/line/serial_setup.hpp"
#include "tests/fakes/door_fixture.hpp"

namespace tarquell::testing {
namespace {

class SerialSetup : public DoorFixture {
protected:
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
    EXPECT_EQ(fake.line.openTexts, (std::vector<std::string>{GetParam().openText}));
    EXPECT_EQ(session().connectShown, "2400");
    EXPECT_EQ(session().mcrPort, 764);
    EXPECT_EQ(session().msrPort, 766);
}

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
    fake.files.files["COM3.DEF"] = "&H3EC\r\n&H3EE\r\nignored\r\n";
    setUp({{1, "COM3:"}, {2, "2400"}, {3, "8"}});
    EXPECT_EQ(session().mcrPort, 0x3EC);
    EXPECT_EQ(session().msrPort, 0x3EE);
    fake.files.files["COM4.DEF"] = "748\n750\n";
    FakePlatform other;
    other.files.files = fake.files.files;
    DoorSession s(other.platform());
    s.dropLines[1] = "COM4:";
    setUpSerialLine(s);
    EXPECT_EQ(s.mcrPort, 748);
    EXPECT_EQ(s.msrPort, 750);
}

TEST_F(SerialSetup, BadPortDefinitionFilesAreErrors) {
    const struct {
        const char* content;  // nullptr: no file
        int code;
    } cases[] = {{nullptr, 53}, {"&H3EC\r\n", 62}, {"", 62}, {"70000\r\n1\r\n", 6}};
    for (const auto& c : cases) {
        FakePlatform other;
        if (c.content) other.files.files["COM3.DEF"] = c.content;
        DoorSession s(other.platform());
        s.dropLines[1] = "COM3:";
        try {
            setUpSerialLine(s);
            ADD_FAILURE() << "no error for " << (c.content ? c.content : "a missing file");
        } catch (const DoorError& error) {
            EXPECT_EQ(error.code, c.code);
        }
        EXPECT_TRUE(other.line.openTexts.empty());
    }
}

TEST_F(SerialSetup, OnlyTheFivePortNamesAreAccepted) {
    for (const char* port : {"COM1", "com1:", "COM5:", "LPT1:", "COM0", "", "/dev/ttyS0"}) {
        FakePlatform other;
        DoorSession s(other.platform());
        s.dropLines[1] = port;
        try {
            setUpSerialLine(s);
            ADD_FAILURE() << "accepted " << port;
        } catch (const DoorError& error) {
            EXPECT_EQ(error.code, 64) << port;
        }
        EXPECT_TRUE(other.line.openTexts.empty()) << port;
    }
}

TEST_F(SerialSetup, StandardStreamsAreARemoteLine) {
    setUp({{1, "COM0:STDIO"}, {2, "38400"}, {3, "8"}, {20, "GR"}});
    EXPECT_FALSE(session().localMode);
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
