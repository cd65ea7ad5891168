/*
 * Builds the contents of drop files in memory, as strings that a test can offer the door as files.
 * Text files come from lines(), which joins values with a line end. Binary files come from
 * BinaryImage, whose setters write at an offset and return the image, so calls chain and a later
 * call overwrites an earlier one at the same offset. wwivPcboardSys() and icyBoardPcboardSys()
 * rely on that to patch the image pcboardImage() has filled. bbsDropFiles() gathers the results in
 * a table that pairs the files with what the door should take from them.
 */
#include "tests/fakes/bbs_drop_files.hpp"

#include <initializer_list>

namespace tarquell::testing {

namespace {

// The lines, each ended by `lineEnd`; the last one without it when `finalEnd` is false.
std::string lines(std::initializer_list<std::string> values, const std::string& lineEnd = "\r\n",
                  bool finalEnd = true) {
    std::string text;
    std::size_t n = 0;
    for (const std::string& value : values) {
        text += value;
        // The count goes up before it is compared, so it equals size() only at the last value:
        // {"a", "b"} without a final end gives "a", CR LF, "b". An empty value still gets its line
        // end, which keeps the values after it on their line numbers.
        if (++n < values.size() || finalEnd) text += lineEnd;
    }
    return text;
}

// WWIV's CHAIN.TXT lines 1 to 30 as the writers fill them, given the ones that differ.
std::string wwivChain(const std::string& alias, const std::string& realName, const std::string& gold,
                      const std::string& lastCall, const std::string& secondsLeft, const std::string& comPort,
                      const std::string& lineEnd) {
    return lines({"1", alias, realName, "", "51", "F", gold, lastCall, "80", "24", "50", "0", "0", "1", "1",
                  secondsLeft, "C:\\BBS\\GFILES\\", "C:\\BBS\\DATA\\", "261224.LOG", "38400", comPort,
                  "Tarquell BBS", "Joe Sysop", "72900", "120", "0", "3", "0", "5", "8N1"},
                 lineEnd);
}

// Used twice in the table: as a drop file of its own and as the file beside EXITINFO.BBS. A change
// here reaches both rows.
std::string synchronetDorinfo() {
    return lines({"TARQUELL BBS", "JOE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "ANN", "CALLER", "SPRINGFIELD",
                  "1", "50", "60"});
}

std::string icyBoardDorinfo() {
    return lines({"Tarquell BBS", "Joe", "Sysop", "COM1", "57600 BAUD-R,N,8,1", "", "0", "Ann", "Caller", "Ann",
                  "Caller", "Springfield", "1", "50", "60", "-1"});
}

}  // namespace

BinaryImage& BinaryImage::text(std::size_t offset, const std::string& value) {
    // Replaces as many bytes as it writes, so the image keeps its size while the value fits. A
    // value running past the end would lengthen the image, and an offset beyond the end makes
    // replace() throw std::out_of_range. No terminator is written; the zero fill after the value
    // serves as one unless the next field starts there.
    bytes_.replace(offset, value.size(), value);
    return *this;
}

BinaryImage& BinaryImage::padded(std::size_t offset, std::size_t width, const std::string& value, char pad) {
    // Appending a full width of padding before the cut handles short and long values alike: "Ann"
    // in a width of 15 gets 12 pad characters, and a value longer than the width loses its tail.
    // Exactly `width` bytes are written, so the next field stays untouched.
    return text(offset, (value + std::string(width, pad)).substr(0, width));
}

BinaryImage& BinaryImage::pascal(std::size_t offset, const std::string& value) {
    // The length byte comes first and the characters follow: "Ann Caller" at offset 241 puts 10 in
    // byte 241 and the text in bytes 242 to 251. One byte holds the length, so a value must not
    // exceed 255 characters.
    byte(offset, static_cast<unsigned>(value.size()));
    return text(offset + 1, value);
}

BinaryImage& BinaryImage::byte(std::size_t offset, unsigned value) {
    // Keeps the low eight bits, which word16() depends on. The index is not checked, unlike the
    // offset in text(), so it must lie inside the image. A character argument arrives as its code:
    // '1' stores 49, while 1 stores 1.
    bytes_[offset] = static_cast<char>(value & 0xff);
    return *this;
}

BinaryImage& BinaryImage::word16(std::size_t offset, unsigned value) {
    // Low byte first: 1530 is 0x05FA and is stored as FA 05. The low byte needs no mask here
    // because byte() cuts it, and bits above the sixteenth are dropped the same way.
    return byte(offset, value).byte(offset + 1, value >> 8);
}

BinaryImage& BinaryImage::word32(std::size_t offset, unsigned long value) {
    // Low half first, so that the four bytes are little-endian as a whole: 1000 is 0x03E8 and is
    // stored as E8 03 00 00.
    return word16(offset, static_cast<unsigned>(value & 0xffff)).word16(offset + 2, static_cast<unsigned>(value >> 16));
}

namespace {

// The fields every PCBOARD.SYS writer fills alike.
BinaryImage pcboardImage(std::size_t size, const std::string& carrierSpeed, const std::string& firstName,
                         const std::string& fullName, char namePad, unsigned minutes, unsigned node, unsigned port,
                         unsigned ansi) {
    // The size must be at least 129, since the last byte set here is at offset 128. What a writer
    // adds beyond that is left to its own function.
    BinaryImage image(size);
    image.text(0, "-1 0 0 0").byte(8, ' ').text(9, "-1Y").byte(12, 'A');
    image.padded(13, 5, "38400").padded(18, 5, carrierSpeed).word16(23, 1);
    image.padded(25, 15, firstName).padded(40, 12, "SECRET").text(56, "20:15");
    // The minutes go to two places, 61 and 109, so a writer that differs in one of them has to
    // overwrite it afterwards. `namePad` applies to the 25 bytes of the full name.
    image.word16(61, minutes).padded(84, 25, fullName, namePad).word16(109, minutes).byte(111, node);
    // Port and ANSI flag are single bytes that some writers fill with a number and others with an
    // ASCII digit. The caller chooses by passing 1 or '1'.
    image.text(112, "00:00").byte(125, port).byte(128, ansi);
    return image;
}

}  // namespace

std::string synchronetPcboardSys() {
    // bytes() refers into the temporary image, but the return by value copies the string before
    // the image is destroyed.
    return pcboardImage(144, "Telne", "Ann", "Ann Caller", ' ', 60, 1, '1', 1).bytes();
}

std::string synchronetUsersSys(const std::string& name, int level) {
    BinaryImage image(258);
    image.word16(0, 1530).word16(6, 218);
    // The name has bytes 40 to 65, since the town begins at 66 and is written after it. It must
    // stay below 26 characters to keep a zero behind it.
    image.text(40, name).text(66, "Springfield").text(91, "SECRET").text(104, "555-1234").text(118, "555-1234");
    // The level is stored in 16 bits: 50 becomes 32 00, and 300 would become 2C 01. This is where
    // the door can get a level for PCBOARD.SYS, whose own image holds none.
    image.word16(145, static_cast<unsigned>(level)).word16(147, 17).byte(149, 24);
    return image.bytes();
}

std::string synchronetExitinfoBbs() {
    BinaryImage image(903);
    // Offset 6 holds another name than the caller's, which stands at 241. A reader that takes the
    // first name it meets reports Bo Before and fails the row's expected name.
    image.word16(0, 38400).word32(2, 1000).pascal(6, "Bo Before");
    image.pascal(241, "Ann Caller").pascal(277, "Springfield").pascal(319, "555-1234").pascal(332, "555-1234");
    // These fields touch: the time takes bytes 345 to 350 with its length byte, the date 351 to
    // 359, and the flags follow at 360. A longer text would be overwritten by its neighbour. The
    // two flag bits together make 12.
    image.pascal(345, "19:00").pascal(351, "12/20/26").byte(360, 0x08 | 0x04).word16(373, 50).word16(375, 17);
    image.word16(377, 3).word16(379, 5).word16(389, 24).word32(395, 0);
    image.pascal(420, "20:15").pascal(426, "12-24-26").word16(435, 60).word16(445, 1);
    image.byte(646, 1).word16(648, 24).byte(701, 1);
    return image.bytes();
}

namespace {

std::string wwivPcboardSys() {
    // Seconds in both minute fields, the names NUL padded, ANSI as an ASCII digit.
    BinaryImage image = pcboardImage(144, "3840", "ANN", "ANN CALLER", '\0', 3600, 0, '1', '1');
    // These writes must follow pcboardImage(), as bytes 8, 12 and 22 replace what it put there;
    // byte 22 was the blank that padded "3840" to five characters. "Engl" takes bytes 80 to 83 and
    // ends right before the full name at 84.
    return image.byte(8, 0).byte(12, ' ').byte(22, 0).text(80, "Engl").byte(126, 27).byte(127, 32).bytes();
}

std::string renegadePcboardSys() {
    // The ten characters of the date take bytes 129 to 138, just past the last byte pcboardImage()
    // sets; the zero fill goes on to the end at 150.
    return pcboardImage(151, "38400", "ANN", "ANN CALLER", ' ', 60, 1, '1', 1).text(129, "12-20-2026").bytes();
}

std::string icyBoardPcboardSys() {
    BinaryImage image = pcboardImage(148, "Local", "Ann", "Ann Caller", ' ', 60, 0, 1, 1);
    // Overwrites the minutes at 61 with 32767 but leaves the 60 at offset 109. The table row
    // expects 60 minutes left, so the two fields tell apart which one a reader uses.
    return image.byte(12, 'U').word16(54, 5).word16(61, 32767).word16(146, 0).bytes();
}

std::string icyBoardUserSys() {
    BinaryImage image(400);
    // Every text sits four bytes lower than in synchronetUsersSys(): the name is at 36 instead of
    // 40, the town at 62 instead of 66.
    image.word16(0, 1530).text(36, "Ann Caller").text(62, "Springfield").text(87, "SECRET");
    // The level takes four bytes here, against two in synchronetUsersSys(), so the 17 after it is
    // at 139.
    image.text(100, "555-1234").text(114, "555-1234").word32(135, 50).word16(139, 17).byte(141, 24);
    return image.bytes();
}

std::string icyBoardExitinfoBbs() {
    BinaryImage image(2267);
    // Texts are written without a length byte, unlike in synchronetExitinfoBbs(), and the zero
    // fill ends them.
    image.word16(0, 57600).word32(2, 1000).text(6, "Bo Before").text(168, "12-24-26");
    image.text(238, "Ann Caller").text(273, "Springfield").text(498, "annie").text(617, "555-1234");
    image.text(632, "555-1234").text(647, "12-20-26").byte(655, 0x08).word16(667, 50).word32(673, 17);
    // The date at 1114 puts the day before the month, while 12-24-26 at 168 has the month first.
    // It is the birth date behind this row's `carriesAge`, which is false for the other
    // EXITINFO.BBS.
    image.word32(677, 3).word32(681, 5).word16(701, 24).text(1106, "01-01-20").text(1114, "10-03-75");
    // The time fills 1240 to 1244 and the date starts at 1245, with no zero between them. A reader
    // must take each by its width, not up to a terminator.
    image.text(1240, "20:15").text(1245, "12-24-26").word16(1253, 60).word32(1255, 50);
    return image.bytes();
}

// The 36 lines of a CALLINFO.BBS in the order Wildcat! gave them.
std::string synchronetCallinfo() {
    return lines({"Ann Caller", "6", "Springfield", "50", "60", "COLOR", "SECRET", "1", "3600", "20:15",
                  "20:15 12/24/26", "", "0", "10", "0", "100", "555-1234", "12/20/26 19:00", "NOVICE", "All",
                  "12/24/26", "17", "24", "0", "3", "5", "8", "REMOTE", "COM1", "03/10/75", "38400", "FALSE",
                  "Normal Connection", "12/24/26 20:15", "1", "0"},
                 "\r\n");
}

std::string wwivCallinfo() {
    // CR LF from WriteLine, LF inside the one Write of lines 17 to 29.
    return lines({"Ann Caller", "3", " ", "50", "60", "COLOR", "X", "1", "1215", "20:15", "0", "ABCD", "0", "0",
                  "0", "0"}) +
           "555-1234\n12/20/26 00:01\nEXPERT\nN\n12/20/26\n17\n24\n1\n3\n5\n8N1\nREMOTE\n1\n" +
           lines({"03/10/75", "38400"});
}

std::string renegadeCallinfo() {
    return lines({"ANN CALLER", "4", "Springfield", "50", "60", "COLOR", "PASSWORD", "1", "0", "8:15 ",
                  "8:15  12-24-2026", "A", "0", "10", "0", "100", "555-1234", "12-20-26 00:00", "NOVICE", "All",
                  "12-24-26", "17", "24", "0", "3", "5", "8  { Databits }", "REMOTE", "COM1", "03-10-1975", "38400",
                  "FALSE", "Normal Connection", "12-24-26 20:15", "1", "0"});
}

std::string icyBoardCallinfo() {
    // Lines 11, 18, 21 and 34 of the layout are not written.
    return lines({"Ann Caller", "5", "Springfield", "50", "60", "COLOR", "SECRET", "1", "0", "20:15", "1", "0",
                  "999", "0", "1022976", "555-1234", "NOVICE", "All", "17", "24", "42", "3", "5", "8", "REMOTE",
                  "COM1", "03-10-1975", "57600", "TRUE", "Normal Connection ", "1", "0"});
}

std::string sfdoors(const std::string& name, const std::string& firstName, const std::string& logonTime,
                    const std::string& area, std::initializer_list<std::string> tail) {
    std::string text = lines({"1", name, "SECRET", firstName, "38400", "1", "60", "72900", "C:\\BBS\\", "TRUE", "50",
                              "3", "5", "60", logonTime, "0", "FALSE", "FALSE", "FALSE", "38400", "FALSE", area, area,
                              "1", "10", "0", "1000000", "0", "0", "0", "555-1234", "Springfield"});
    // An empty tail adds nothing, not even a line end.
    return text + lines(tail);
}

// Lines 17 and 18 end in U+0228 for the E of FALSE.
std::string icyBoardSfdoors() {
    std::string text = sfdoors("Ann Caller", "Ann", "72000", "1", {"3600", "FALSE", "FALSE", "32767", "1", "1000",
                                                                  "00-00-80"});
    const std::string plain = "FALSE\r\nFALSE\r\nFALSE\r\n38400";
    // U+0228 takes two bytes in UTF-8, C8 A8, so each changed line grows from five bytes to six.
    return text.replace(text.find(plain), plain.size(), "FALS\xC8\xA8\r\nFALS\xC8\xA8\r\nFALSE\r\n38400");
}

}  // namespace

std::vector<BbsDropFile> bbsDropFiles() {
    const std::string wwivChainText =
        lines({"1", "ANNIE", "Ann Caller", "", "51", "F", "      0.00", "12/20/26", "80", "24", "50", "0", "0", "1",
               "1", "    3600.00", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "261224.LOG"},
              "\n") +
        "38400\r\n" +
        lines({"1", "Tarquell BBS", "Joe Sysop", "72900", "120", "0", "3", "0", "5", "8N1", "38400", "0", "N", "N",
               "N", "", ""},
              "\n");
    // Each row repeats its path as a key of its files; a path without such a key would name a file
    // that is not there. The last member defaults to 60 minutes, and one row overrides it with
    // 546. DOORFILE.SR rows expect level 0, and so do PCBOARD.SYS rows with no users file beside
    // them. The table is built anew on each call, so a test may change its copy.
    return {
        // Synchronet
        {"Synchronet", "DORINFO1.DEF", {{"DORINFO1.DEF", synchronetDorinfo()}}, "ANN CALLER", 50, false, 1},
        {"Synchronet", "/sbbs/node1/CHAIN.TXT",
         {{"/sbbs/node1/CHAIN.TXT",
           wwivChain("ANNIE", "ANN CALLER", "0", "12/20/26", "3600", "1", "\r\n")}},
         "ANN CALLER", 50, true, 0},
        {"Synchronet", "CALLINFO.BBS", {{"CALLINFO.BBS", synchronetCallinfo()}}, "Ann Caller", 50, true, 1},
        {"Synchronet", "SFDOORS.DAT", {{"SFDOORS.DAT", sfdoors("Ann Caller", "Ann", "72000", "1", {})}}, "Ann Caller",
         50, false, 1},
        {"Synchronet", "TRIBBS.SYS",
         {{"TRIBBS.SYS", lines({"1", "Ann Caller", "SECRET", "50", "N", "Y", "60", "555-1234", "Springfield",
                                "03/10/75", "1", "1", "38400", "38400", "Y", "Y", "Tarquell BBS", "Joe Sysop",
                                "annie"})}},
         "Ann Caller", 50, true, 1},
        {"Synchronet", "DOORFILE.SR",
         {{"DOORFILE.SR", lines({"Ann Caller", "1 ", "1", "24", "38400", "1", "60", "Ann Caller"})}}, "Ann Caller",
         0, false, 0},
        {"Synchronet", "PCBOARD.SYS",
         {{"PCBOARD.SYS", synchronetPcboardSys()}, {"USERS.SYS", synchronetUsersSys("Ann Caller", 50)}},
         "Ann Caller", 50, false, 1},
        {"Synchronet", "EXITINFO.BBS",
         {{"EXITINFO.BBS", synchronetExitinfoBbs()}, {"DORINFO1.DEF", synchronetDorinfo()}}, "Ann Caller", 50, false,
         1},
        // WWIV
        {"WWIV", "dorinfo1.def",
         {{"dorinfo1.def", lines({"Tarquell BBS", "Joe Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "Caller",
                                  "Springfield, IL", "1", "50", "60"})}},
         "Ann Caller", 50, false, 1},
        {"WWIV", "chain.txt", {{"chain.txt", wwivChainText}}, "Ann Caller", 50, true, 0},
        {"WWIV", "callinfo.bbs", {{"callinfo.bbs", wwivCallinfo()}}, "Ann Caller", 50, true, 0},
        {"WWIV", "pcboard.sys", {{"pcboard.sys", wwivPcboardSys()}}, "ANN CALLER", 0, false, 0},
        // Mystic, on Linux: LF line ends
        {"Mystic", "DORINFO1.DEF",
         {{"DORINFO1.DEF", lines({"Tarquell BBS", "Joe", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "Caller",
                                  "Springfield", "1", "50", "60", "-1"},
                                 "\n")}},
         "Ann Caller", 50, false, 1},
        {"Mystic", "CHAIN.TXT",
         {{"CHAIN.TXT", wwivChain("annie", "Ann Caller", "0", "12/20/26", "3600", "1", "\n")}}, "Ann Caller", 50,
         true, 0},
        // ENiGMA: first words only, each twice; levels 30 and 100 only
        {"ENiGMA", "DORINFO2.DEF",
         {{"DORINFO2.DEF", lines({"Tarquell BBS", "Joe", "Joe", "COM1", "57600", "0", "Ann", "Ann", "Springfield",
                                  "2", "30", "546", "-1"})}},
         "Ann", 30, false, 2, 546},
        // Renegade: upper-case names, MM-DD-YY dates
        {"Renegade", "dorinfo1.def",
         {{"dorinfo1.def", lines({"TARQUELL BBS", "JOE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "ANN", "CALLER",
                                  "Springfield", "1", "50", "60", "0"})}},
         "ANN CALLER", 50, false, 1},
        {"Renegade", "chain.txt",
         {{"chain.txt", wwivChain("ANNIE", "ANN CALLER", "00.00", "12-20-26", "      3600", "1", "\r\n")}},
         "ANN CALLER", 50, true, 0},
        {"Renegade", "callinfo.bbs", {{"callinfo.bbs", renegadeCallinfo()}}, "ANN CALLER", 50, true, 1},
        {"Renegade", "SFDOORS.DAT", {{"SFDOORS.DAT", sfdoors("ANN CALLER", "ANN", "0", "A", {"60"})}}, "ANN CALLER",
         50, false, 1},
        {"Renegade", "pcboard.sys", {{"pcboard.sys", renegadePcboardSys()}}, "ANN CALLER", 0, false, 1},
        // GameSrv: the alias whole on line 7, no line end after the last line
        {"GameSrv", "dorinfo1.def",
         {{"dorinfo1.def", lines({"Tarquell BBS", "Joe", "Sysop", "COM1", "57600 BAUD,N,8,1", "0", "Ann Caller", "",
                                  "City, State", "1", "50", "60", "1"},
                                 "\r\n", false)}},
         "Ann Caller", 50, false, 1},
        {"GameSrv", "doorfile.sr",
         {{"doorfile.sr", lines({"Ann Caller", "1", "1", "24", "57600", "1", "60", "Ann Caller"}, "\r\n", false)}},
         "Ann Caller", 0, false, 0},
        // IcyBoard
        {"IcyBoard", "DORINFO1.DEF", {{"DORINFO1.DEF", icyBoardDorinfo()}}, "Ann Caller", 50, false, 1},
        {"IcyBoard", "CHAIN.TXT",
         {{"CHAIN.TXT", wwivChain("annie", "Ann Caller", "0", "12/20/26", "3600", "1", "\r\n") +
                            lines({"57600", "0"})}},
         "Ann Caller", 50, true, 1},
        {"IcyBoard", "CALLINFO.BBS", {{"CALLINFO.BBS", icyBoardCallinfo()}}, "Ann Caller", 50, true, 1},
        {"IcyBoard", "SFDOORS.DAT",
         {{"SFDOORS.DAT", icyBoardSfdoors()}},
         "Ann Caller", 50, false, 1},
        {"IcyBoard", "TRIBBS.SYS",
         {{"TRIBBS.SYS", lines({"0", "Ann Caller", "SECRET", "50", "N", "Y", "60", "555-1234", "Springfield", "0",
                                "1", "57600", "57600", "Y", "Y", "Tarquell BBS", "Joe Sysop", "annie"})}},
         "Ann Caller", 50, false, 1},
        {"IcyBoard", "DOORFILE.SR",
         {{"DOORFILE.SR", lines({"Ann Caller", "1", "1", "Springfield", "24", "57600", "1", "60", "Ann Caller"})}},
         "Ann Caller", 0, false, 0},
        {"IcyBoard", "PCBOARD.SYS", {{"PCBOARD.SYS", icyBoardPcboardSys()}, {"USER.SYS", icyBoardUserSys()}},
         "Ann Caller", 50, false, 1},
        {"IcyBoard", "EXITINFO.BBS",
         {{"EXITINFO.BBS", icyBoardExitinfoBbs()}, {"DORINFO1.DEF", icyBoardDorinfo()}}, "Ann Caller", 50, true, 1},
        // Maximus: LF line ends, upper-case names, its own Chain.Txt
        {"Maximus", "Dorinfo1.Def",
         {{"Dorinfo1.Def", lines({"TARQUELL BBS", "JOE", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0", "ANN", "CALLER",
                                  "SPRINGFIELD", "1", "50", "60"},
                                 "\n")}},
         "ANN CALLER", 50, false, 1},
        {"Maximus", "Chain.Txt",
         {{"Chain.Txt", lines({"1", "Ann", "Caller", "", "50", "60", "1", "3", "1", "38400", "Tarquell BBS", "Joe",
                               "Sysop", "", "00:00", "N", "N", "Y", "7", "17", "01/01/90", "3600", "9999", "0", "3",
                               "5", "8", "0", "0"},
                              "\n")}},
         "Ann Caller", 50, false, 3},
        // ViSiON/3
        {"ViSiON/3", "DORINFO1.DEF",
         {{"DORINFO1.DEF", lines({"Tarquell BBS", "Sysop", " ", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "Caller",
                                  "Springfield", "1", "50", "60", "0"})}},
         "Ann Caller", 50, false, 1},
        {"ViSiON/3", "CHAIN.TXT",
         {{"CHAIN.TXT", lines({"1", "annie", "Ann Caller", "NONE", "25", "M", "0", "01/01/71", "80", "24", "50", "0",
                               "0", "1", "1", "3600", "/tmp/v3", "/tmp/v3", "NOLOG", "9600", "1", "Tarquell BBS",
                               "Sysop", "0", "0", "0", "0", "0", "0", "8N1"})}},
         "Ann Caller", 50, false, 0},
        // PhotonBBS: COM1: with its colon, the node on line 6, Y for ANSI
        {"PhotonBBS", "dorinfo3.def",
         {{"dorinfo3.def", lines({"Tarquell BBS", "Joe Sysop", "", "COM1:", "38400 BAUD,N,8,1", "3", "Ann Caller", "",
                                  "Springfield", "Y", "50", "60", "60"},
                                 "\n")}},
         "Ann Caller", 50, false, 3},
        // Impulse-Next: the speed alone on line 5
        {"Impulse-Next", "DORINFO1.DEF",
         {{"DORINFO1.DEF", lines({"Tarquell BBS", "Joe", "Sysop", "COM1", "38400", "0", "Ann", "Caller",
                                  "Springfield", "1", "50", "60", "-1"})}},
         "Ann Caller", 50, false, 1},
    };
}

}  // namespace tarquell::testing
