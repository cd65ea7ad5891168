// PCBOARD.SYS, binary: Synchronet and WWIV write 144 bytes, IcyBoard 148 (a
// 16-bit node from 0 at 146), Renegade 151. The fields the door reads:
//   13 port speed, 5 ASCII digits      40 password, 12 bytes
//   84 full name, 25 bytes            109 minutes left (16 bits; WWIV seconds)
//  111 node (binary)                  125 COM port, ASCII '1' or binary 1; 0 none
//  128 ANSI, binary 1/0 or ASCII '1'/'0'
// The level is not in it. Synchronet writes it to USERS.SYS (a 40-byte
// header, then the user: name at 40, city at 66, home phone at 118, level
// 16 bits at 145, times on at 147), IcyBoard to USER.SYS (a 36-byte header:
// name at 36, city at 62, home phone at 114, level 32 bits at 135, times on
// at 139).

#include <cstddef>

#include "src/common/upper_case.hpp"
#include "src/door_error.hpp"
#include "src/startup/drop_files/binary_fields.hpp"
#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace binary_fields;
using namespace drop_fields;

constexpr std::size_t synchronetSize = 144;
constexpr std::size_t icyBoardSize = 148;
constexpr std::size_t renegadeSize = 151;

// Where a user file beside PCBOARD.SYS holds what the door reads.
struct UserFileLayout {
    std::size_t name, city, homePhone, level, levelBytes, timesOn;
};

constexpr UserFileLayout usersSysLayout = {40, 66, 118, 145, 2, 147};
constexpr UserFileLayout userSysLayout = {36, 62, 114, 135, 4, 139};

// The port byte: ASCII or binary 0 to 9; 0 is no port, a local session.
std::string portOf(std::uint8_t port) {
    if (port >= '0' && port <= '9') port = static_cast<std::uint8_t>(port - '0');
    if (port > 9) return {};
    return "COM" + std::to_string(port) + ":";
}

// The level, location, phone and times on of a user file whose name is the
// caller's; nothing from a file of another caller or too short.
void takeUserFile(const std::string& userFile, const UserFileLayout& layout, DropReading& reading) {
    if (userFile.size() < layout.timesOn + 2) return;
    DropLines& slots = reading.lines;
    const std::string name = paddedText(userFile, layout.name, 26);
    if (name.empty() || upperCase(name) != upperCase(slots[slot::name])) return;
    const long level =
        layout.levelBytes == 2 ? signed16(userFile, layout.level) : static_cast<long>(word32(userFile, layout.level));
    slots[slot::level] = std::to_string(level);
    slots[slot::location] = paddedText(userFile, layout.city, 25);
    slots[slot::phone] = paddedText(userFile, layout.homePhone, 14);
    slots[slot::timesOn] = std::to_string(word16(userFile, layout.timesOn));
}

}  // namespace

DropReading readPcboardSys(std::string_view content, const std::optional<std::string>& usersSys,
                           const std::optional<std::string>& userSys) {
    const std::size_t size = content.size();
    if (size != synchronetSize && size != icyBoardSize && size != renegadeSize)
        throw DoorError{errors::badFileName, std::to_string(size) + " bytes, the size of no PCBOARD.SYS layout"};

    DropReading reading;
    DropLines& slots = reading.lines;
    slots[slot::name] = paddedText(content, 84, 25);
    if (slots[slot::name].empty()) slots[slot::name] = paddedText(content, 25, 15);
    slots[slot::password] = paddedText(content, 40, 12);
    slots[slot::speed] = speedDigits(paddedText(content, 13, 5));
    slots[slot::port] = portOf(byteAt(content, 125));
    setDataBits(slots, false);
    slots[slot::minutesLeft] = minutesOrSeconds(signed16(content, 109));
    const std::uint8_t ansi = byteAt(content, 128);
    slots[slot::graphics] = graphicsSlot(ansi == 1 || ansi == '1');
    reading.nodeNumber = size == icyBoardSize ? word16(content, 146) + 1 : byteAt(content, 111);

    if (size == icyBoardSize && userSys) takeUserFile(*userSys, userSysLayout, reading);
    if (size != icyBoardSize && usersSys) takeUserFile(*usersSys, usersSysLayout, reading);
    return reading;
}

}  // namespace tarquell
