// The drop-file readers: which format a name tells, each variant a writer
// produces, the time and date forms, the binary layouts by size, bad files.

#include "src/startup/drop_files/drop_formats.hpp"

#include <gtest/gtest.h>

#include <map>

#include "src/door_error.hpp"
#include "tests/fakes/bbs_drop_files.hpp"

namespace tarquell {
namespace {

using testing::BinaryImage;

TEST(DropFormats, AreToldByTheFileNameInAnyCase) {
    const std::map<std::string, DropFormat> cases = {
        {"DOOR.SYS", DropFormat::doorSys},          {"node1.sys", DropFormat::doorSys},
        {"/bbs/door32.sys", DropFormat::door32Sys}, {"DORINFO.DEF", DropFormat::dorinfoDef},
        {"dorinfo1.def", DropFormat::dorinfoDef},   {"DORINFOA.DEF", DropFormat::dorinfoDef},
        {"DORINFO10.DEF", DropFormat::dorinfoDef},  {"Dorinfo1F.Def", DropFormat::dorinfoDef},
        {"DORINFO100.DEF", DropFormat::doorSys},    {"DORINFOG.DEF", DropFormat::doorSys},
        {"Chain.Txt", DropFormat::chainTxt},        {"callinfo.bbs", DropFormat::callinfoBbs},
        {"SFDOORS.DAT", DropFormat::sfdoorsDat},    {"tribbs.sys", DropFormat::tribbsSys},
        {"DOORFILE.SR", DropFormat::doorfileSr},    {"pcboard.sys", DropFormat::pcboardSys},
        {"/x/EXITINFO.BBS", DropFormat::exitinfoBbs}, {"/bbs/CHAIN.TXT/DOOR.SYS", DropFormat::doorSys},
        {"CHAIN.TXT.bak", DropFormat::doorSys},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(dropFormatOf(path), format) << path;
}

TEST(DropFormats, DorinfoNodeIsItsSuffixAsWritten) {
    const std::map<std::string, int> cases = {{"DORINFO.DEF", 0},  {"DORINFO1.DEF", 1},   {"dorinfo9.def", 9},
                                              {"DORINFOA.DEF", 10}, {"dorinfof.def", 15}, {"DORINFO10.DEF", 10},
                                              {"DORINFO1F.DEF", 31}, {"DORINFO12.DEF", 12}};
    for (const auto& [name, node] : cases) EXPECT_EQ(dorinfoNode(name), node) << name;
}

struct Expected {
    std::map<int, std::string> slots;  // the slots that must hold these texts
    int node = 0;
    int age = -1;
};

void expectReading(const DropReading& reading, const Expected& expected) {
    for (const auto& [slot, text] : expected.slots) EXPECT_EQ(reading.lines[slot], text) << "slot " << slot;
    EXPECT_EQ(reading.nodeNumber, expected.node);
    EXPECT_EQ(reading.ageInYears, expected.age);
}

TEST(DorinfoDef, VariantsOfItsWriters) {
    const struct {
        std::string content;
        Expected expected;
    } cases[] = {
        // 13 lines, CR LF; 12 lines, LF, no final line end; graphics as Y/N and 0-3.
        {"BBS\r\nJoe\r\nSysop\r\nCOM2\r\n19200 BAUD-R,N,8,1\r\n0\r\nAnn\r\nCaller\r\nTown\r\n3\r\n65535\r\n45\r\n-1\r\n",
         {{{1, "COM2:"}, {2, "19200"}, {3, "8"}, {10, "Ann Caller"}, {11, "Town"}, {15, "65535"}, {19, "45"},
           {20, "GR"}, {32, ""}}}},
        {"BBS\nJoe\nSysop\nCOM0\n0 BAUD,E,7,1\n0\nAnn\n\nTown\n0\n10\n30",
         {{{1, "COM0:"}, {2, "0"}, {3, "7"}, {10, "Ann"}, {15, "10"}, {19, "30"}, {20, "NG"}}}},
        {"BBS\r\nJoe\r\n\r\nCOM1:\r\n38400\r\n3\r\nAnn Caller\r\n\r\nTown\r\nN\r\n10\r\n30\r\n30\r\n",
         {{{1, "COM1:"}, {2, "38400"}, {10, "Ann Caller"}, {20, "NG"}}}},
        {"BBS\r\nJoe\r\nSysop\r\nCOM7\r\n38400 BAUD,N,8,1\r\n 0\r\nANN\r\nCALLER\r\nX\r\nY\r\n10\r\n30\r\n",
         {{{1, "COM7:"}, {10, "ANN CALLER"}, {20, "GR"}}}},
        // IcyBoard: line 6 empty, 0 on line 7, the names twice.
        {"BBS\r\nJoe\r\nSysop\r\nCOM1\r\n57600 BAUD-R,N,8,1\r\n\r\n0\r\nAnn\r\nCaller\r\nAnn\r\nCaller\r\nTown\r\n1\r\n"
         "50\r\n60\r\n-1\r\n",
         {{{1, "COM1:"}, {2, "57600"}, {10, "Ann Caller"}, {11, "Town"}, {15, "50"}, {19, "60"}, {20, "GR"}}}},
        // Too short for the level: empty, which the level check refuses.
        {"BBS\r\nJoe\r\nSysop\r\nCOM1\r\n", {{{1, "COM1:"}, {10, ""}, {15, ""}, {19, ""}, {20, "NG"}}}},
        {"BBS\r\nJoe\r\nSysop\r\nLPT1\r\n", {{{1, ""}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        expectReading(readDorinfoDef(c.content), c.expected);
    }
}

// WWIV's layout lines 1-30 with the given values in place.
std::string chain(std::map<int, std::string> values, const std::string& lineEnd = "\r\n", int count = 30) {
    std::string text;
    for (int n = 1; n <= count; ++n) text += (values.count(n) ? values[n] : "0") + lineEnd;
    return text;
}

TEST(ChainTxt, SecondsAgeAndLayouts) {
    const std::map<int, std::string> ann = {{3, "Ann Caller"}, {5, "51"}, {6, "F"}, {11, "50"}, {14, "1"},
                                            {15, "1"}, {16, "3600"}, {20, "38400"}, {21, "2"}, {30, "8N1"}};
    auto with = [&](std::map<int, std::string> changes) {
        std::map<int, std::string> values = ann;
        for (auto& [n, v] : changes) values[n] = v;
        return values;
    };
    const struct {
        std::string content;
        Expected expected;
    } cases[] = {
        {chain(ann), {{{1, "COM2:"}, {2, "38400"}, {3, "8"}, {10, "Ann Caller"}, {15, "50"}, {19, "60"}, {20, "GR"}},
                      0, 51}},
        {chain(with({{16, "    3600.00"}}), "\n"), {{{19, "60"}}, 0, 51}},
        {chain(with({{16, "   2259.58"}})), {{{19, "37"}}, 0, 51}},
        {chain(with({{16, "      3599"}})), {{{19, "59"}}, 0, 51}},
        {chain(with({{16, ""}})), {{{19, ""}}, 0, 51}},
        {chain(with({{15, "0"}, {14, "0"}})), {{{1, "COM0:"}, {20, "NG"}}, 0, 51}},
        {chain(with({{3, ""}, {2, "ANNIE"}})), {{{10, "ANNIE"}}, 0, 51}},
        {chain(with({{5, "x"}})), {{}, 0, -1}},
        {chain(with({{30, "7E1"}})), {{{3, "7"}}, 0, 51}},
        // IcyBoard: 32 lines, the node from 0 on the last.
        {chain(with({{31, "57600"}, {32, "0"}}), "\r\n", 32), {{}, 1, 51}},
        // WWIV: 37 lines, line 32 its network node.
        {chain(with({{31, "38400"}, {32, "7400"}}), "\r\n", 37), {{}, 0, 51}},
        // ViSiON/3: minutes online on line 5, no age.
        {chain(with({{4, "NONE"}, {5, "25"}, {19, "NOLOG"}})), {{{15, "50"}}, 0, -1}},
        // Maximus: level on 5, minutes on 6, the node on 8, the port on 9.
        {"1\nAnn\nCaller\n\n50\n60\n1\n3\n9\n38400\nBBS\n", {{{1, "COM9:"}, {2, "38400"}, {10, "Ann Caller"},
                                                              {15, "50"}, {19, "60"}, {20, "GR"}}, 3, -1}},
        {"1\nAnn\nNLN\n\n50\n60\n0\n3\n0\n0\nBBS\n", {{{1, "COM0:"}, {10, "Ann"}, {20, "NG"}}, 3, -1}},
        {"", {{{1, ""}, {15, ""}}, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        expectReading(readChainTxt(c.content), c.expected);
    }
}

TEST(CallinfoBbs, StandardAndIcyBoardLayouts) {
    for (const testing::BbsDropFile& file : testing::bbsDropFiles()) {
        if (dropFormatOf(file.path) != DropFormat::callinfoBbs) continue;
        SCOPED_TRACE(file.package);
        const DropReading reading = readCallinfoBbs(file.files.at(file.path));
        EXPECT_EQ(reading.lines[1], "COM1:");
        EXPECT_EQ(reading.lines[15], "50");
        EXPECT_EQ(reading.lines[19], "60");
        EXPECT_EQ(reading.lines[20], "GR");
        EXPECT_EQ(reading.lines[21], "24");
        EXPECT_EQ(reading.lines[16], "17");
        EXPECT_EQ(reading.lines[28], "3");
        EXPECT_EQ(reading.lines[29], "5");
        EXPECT_TRUE(reading.lines[32] == "03/10/75" || reading.lines[32] == "03-10-1975") << reading.lines[32];
    }
    const DropReading local = readCallinfoBbs("Ann\r\n5\r\nTown\r\n10\r\n30\r\nMONO\r\n" + std::string(21, '\n') +
                                              "LOCAL\r\nCOM0\r\n");
    EXPECT_EQ(local.lines[1], "COM0:");
    EXPECT_EQ(local.lines[20], "NG");
}

TEST(TribbsSysAndSfdoorsDatAndDoorfileSr, Layouts) {
    const DropReading tribbs = readTribbsSys(
        "7\nAnn\npw\n50\nN\nY\n60\n555\nTown\n03/10/75\n4\n2\n19200\n19200\nY\nY\nBBS\nJoe\nannie\n");
    expectReading(tribbs, {{{1, "COM2:"}, {2, "19200"}, {10, "Ann"}, {14, "pw"}, {15, "50"}, {19, "60"},
                            {20, "GR"}, {32, "03/10/75"}}, 4});
    const DropReading icyTribbs = readTribbsSys("0\nAnn\npw\n50\nN\nN\n60\n555\nTown\n3\n1\n0\n");
    expectReading(icyTribbs, {{{1, "COM1:"}, {2, "0"}, {20, "NG"}, {32, ""}}, 4});

    const DropReading sfdoors = readSfdoorsDat("1\nAnn\npw\nAnn\n2400\n0\n60\n0\nC:\\\nFALSE\n50\n");
    expectReading(sfdoors, {{{1, "COM0:"}, {2, "2400"}, {15, "50"}, {19, "60"}, {20, "NG"}, {32, ""}}});

    expectReading(readDoorfileSr("Ann\n1 \n1\n25\n9600\n3\n45\nAnn C\n"),
                  {{{1, "COM3:"}, {2, "9600"}, {10, "Ann"}, {15, ""}, {19, "45"}, {20, "GR"}, {21, "25"}}});
    expectReading(readDoorfileSr("Ann\n0\n1\nTown\n24\n9600\n0\n45\nAnn\n"),
                  {{{1, "COM0:"}, {11, "Town"}, {19, "45"}, {20, "NG"}, {21, "24"}}});
}

TEST(PcboardSys, LayoutsBySizeAndTheLevelBesideIt) {
    const std::string sys = testing::synchronetPcboardSys();
    const DropReading withUsers =
        readPcboardSys(sys, testing::synchronetUsersSys("ANN CALLER", 50), std::nullopt);
    expectReading(withUsers, {{{1, "COM1:"}, {2, "38400"}, {10, "Ann Caller"}, {11, "Springfield"}, {14, "SECRET"},
                               {15, "50"}, {16, "17"}, {19, "60"}, {20, "GR"}}, 1});
    // No USERS.SYS, one of another caller, one too short: no level.
    for (const std::optional<std::string>& users :
         {std::optional<std::string>{}, std::optional<std::string>{testing::synchronetUsersSys("Bo Other", 50)},
          std::optional<std::string>{std::string(100, '\0')}})
        EXPECT_EQ(readPcboardSys(sys, users, std::nullopt).lines[15], "");
    // WWIV's seconds in the minutes field; a port byte of 0 is a local session.
    BinaryImage wwiv(144);
    wwiv.text(84, "ANN CALLER").word16(109, 3600).byte(125, '0').byte(128, '1');
    expectReading(readPcboardSys(wwiv.bytes(), std::nullopt, std::nullopt),
                  {{{1, "COM0:"}, {10, "ANN CALLER"}, {19, "60"}, {20, "GR"}, {15, ""}}});
    for (const std::size_t size : {0u, 128u, 143u, 145u, 152u, 903u}) {
        try {
            readPcboardSys(std::string(size, ' '), std::nullopt, std::nullopt);
            ADD_FAILURE() << size << " bytes read";
        } catch (const DoorError& failure) {
            EXPECT_EQ(failure.code, errors::badFileName);
            EXPECT_EQ(failure.file.substr(0, failure.file.find(' ')), std::to_string(size));
        }
    }
}

TEST(ExitinfoBbs, LayoutsBySize) {
    DropReading dorinfo;
    dorinfo.lines[1] = "COM2:";
    dorinfo.lines[2] = "9600";
    dorinfo.lines[3] = "8";
    dorinfo.nodeNumber = 4;
    expectReading(readExitinfoBbs(testing::synchronetExitinfoBbs(), dorinfo),
                  {{{1, "COM2:"}, {2, "9600"}, {10, "Ann Caller"}, {11, "Springfield"}, {12, "555-1234"},
                    {15, "50"}, {17, "12/20/26"}, {19, "60"}, {20, "GR"}, {21, "24"}, {32, ""}}, 4});
    // A birthday of Synchronet's QuickBBS layout in days since 1600: 10 March 1975 is Julian day 2442482.
    BinaryImage born(903);
    born.word32(395, 2442482 - 2305448);
    EXPECT_EQ(readExitinfoBbs(born.bytes(), dorinfo).lines[32], "2442482");
    // RemoteAccess 2: MM-DD-YY; levels above 255.
    BinaryImage ra(2363);
    ra.pascal(241, "Ann Caller").word16(691, 65535).pascal(1137, "03-10-75").word16(1293, 45).byte(675, 0);
    expectReading(readExitinfoBbs(ra.bytes(), dorinfo),
                  {{{10, "Ann Caller"}, {15, "65535"}, {19, "45"}, {20, "NG"}, {32, "03-10-75"}}, 4});
    // RemoteAccess 1.x: no birth date in 476 bytes, MM-DD-YY at 1080 in its extended 1493.
    for (const std::size_t size : {476u, 1493u}) {
        BinaryImage ra1(size);
        ra1.pascal(241, "Ann Caller").word16(373, 300).word16(435, 25).byte(360, 0x08);
        if (size == 1493) ra1.pascal(1080, "03-10-75");
        expectReading(readExitinfoBbs(ra1.bytes(), dorinfo),
                      {{{10, "Ann Caller"}, {15, "300"}, {19, "25"}, {20, "GR"}, {32, size == 1493 ? "03-10-75" : ""}},
                       4});
    }
    // IcyBoard: DD-MM-YY, turned round.
    BinaryImage icy(2267);
    icy.text(238, "Ann Caller").word16(667, 50).text(1114, "10-03-75").word16(1253, 60);
    EXPECT_EQ(readExitinfoBbs(icy.bytes(), dorinfo).lines[32], "03-10-75");
    // A Pascal length byte beyond its room reads only the room.
    BinaryImage long_(903);
    long_.byte(241, 255).text(242, std::string(40, 'x'));
    EXPECT_EQ(readExitinfoBbs(long_.bytes(), dorinfo).lines[10], std::string(35, 'x'));
    for (const std::size_t size : {0u, 452u, 477u, 902u, 1492u, 2362u, 4000u})
        EXPECT_THROW(readExitinfoBbs(std::string(size, '\0'), dorinfo), DoorError) << size;
}

}  // namespace
}  // namespace tarquell
