#pragma once
// Drop files as the BBS packages' writers write them, for one remote caller
// on COM1 at 38400 bps: Ann Caller of Springfield, level 50 (ENiGMA's
// writer knows only 30 and 100), born 10 March 1975, 60 minutes left, ANSI on.

#include <map>
#include <string>
#include <vector>

namespace tarquell::testing {

struct BbsDropFile {
    std::string package;
    std::string path;                          // as configuration line 4 names it
    std::map<std::string, std::string> files;  // path -> content: the drop file and any written beside it
    std::string name;                          // the caller's name as the door shows it
    int level;                                 // the level the file gives; 0: none (the level check refuses)
    bool carriesAge;                           // a birth date or an age
    int node;                                  // the node the door takes from it
    int minutesLeft = 60;
};

std::vector<BbsDropFile> bbsDropFiles();

// Binary files by offset: texts and little-endian integers written into a
// zero-filled buffer.
class BinaryImage {
public:
    explicit BinaryImage(std::size_t size) : bytes_(size, '\0') {}
    BinaryImage& text(std::size_t offset, const std::string& text);
    BinaryImage& padded(std::size_t offset, std::size_t width, const std::string& text, char pad = ' ');
    BinaryImage& pascal(std::size_t offset, const std::string& text);
    BinaryImage& byte(std::size_t offset, unsigned value);
    BinaryImage& word16(std::size_t offset, unsigned value);
    BinaryImage& word32(std::size_t offset, unsigned long value);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// PCBOARD.SYS of 144 bytes (Synchronet's), USERS.SYS and EXITINFO.BBS of
// 903 bytes as Synchronet writes them.
std::string synchronetPcboardSys();
std::string synchronetUsersSys(const std::string& name, int level);
std::string synchronetExitinfoBbs();

}  // namespace tarquell::testing
