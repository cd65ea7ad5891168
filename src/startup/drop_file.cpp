#include "src/startup/drop_file.hpp"

#include <charconv>
#include <cstddef>

#include "src/common/text_reader.hpp"
#include "src/common/upper_case.hpp"

namespace tarquell {

namespace {

// The lines of a DOOR32.SYS file.
namespace door32 {
constexpr int commType = 1;
constexpr int commHandle = 2;
constexpr int baudRate = 3;
constexpr int realName = 6;
constexpr int securityLevel = 8;
constexpr int minutesLeft = 9;
constexpr int emulation = 10;
}  // namespace door32

// The DOOR32.SYS lines that are taken over, blanks around them aside, and
// where they go.
struct CopiedLine {
    int door32Line;
    int dropLine;
};

constexpr CopiedLine copiedLines[] = {
    {door32::baudRate, 2},
    {door32::realName, 10},
    {door32::securityLevel, 15},
    {door32::minutesLeft, 19},
};

constexpr int portLine = 1;
constexpr int dataBitsLine = 3;
constexpr int graphicsLine = 20;

std::string_view withoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The decimal number the whole text holds, blanks around it aside; -1 when
// it holds anything else or a number beyond an int.
int wholeDecimal(std::string_view text) {
    text = withoutBlanks(text);
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc{} || end != text.data() + text.size()) return -1;
    return value;
}

// An empty port is no port the line set-up knows: it ends in its error.
std::string portFor(std::string_view commType, std::string_view handle) {
    const std::string_view type = withoutBlanks(commType);
    if (type == "0") return "COM0:";
    if (type != "1" && type != "2") return {};
    const int descriptor = wholeDecimal(handle);
    if (descriptor < 0) return {};
    return "FD" + std::to_string(descriptor) + ":";
}

// 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MAX: all but the first take colours.
bool takesColours(std::string_view emulation) {
    emulation = withoutBlanks(emulation);
    std::size_t digits = 0;
    bool nonzero = false;
    for (; digits < emulation.size() && emulation[digits] >= '0' && emulation[digits] <= '9'; ++digits)
        nonzero = nonzero || emulation[digits] != '0';
    return digits > 0 && nonzero;
}

}  // namespace

std::array<std::string, 81> parseDropFile(std::string_view content) {
    std::array<std::string, 81> lines;
    TextReader reader(content);
    for (std::size_t n = 1; n < lines.size() && !reader.atEnd(); ++n) lines[n] = reader.readLine();
    return lines;
}

bool namesDoor32File(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return upperCase(name) == "DOOR32.SYS";
}

std::array<std::string, 81> parseDoor32File(std::string_view content) {
    const std::array<std::string, 81> door32Lines = parseDropFile(content);
    std::array<std::string, 81> lines;
    lines[portLine] = portFor(door32Lines[door32::commType], door32Lines[door32::commHandle]);
    // The file names no data bits; a BBS line of today is 8 bits without parity.
    lines[dataBitsLine].assign(1, '8');
    for (const CopiedLine& copied : copiedLines)
        lines[copied.dropLine] = std::string(withoutBlanks(door32Lines[copied.door32Line]));
    lines[graphicsLine] = takesColours(door32Lines[door32::emulation]) ? "GR" : "NG";
    return lines;
}

}  // namespace tarquell
