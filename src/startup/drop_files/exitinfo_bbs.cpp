// EXITINFO.BBS, binary, told by its size:
// - 476 bytes, RemoteAccess 1.x, and 1493 with its extension record after
//   them (the birth date, MM-DD-YY, at 1080): the QuickBBS fields up to the
//   time limit at the same offsets;
// - 903 bytes, QuickBBS 2.75 with Synchronet's extensions: Pascal strings
//   (a length byte first); TimeLimit is the level's minutes per call, which
//   stands for the minutes left that the file does not hold; the birthday
//   is days since 1 January 1600, 0 for none (as Synchronet writes it);
// - 2363 bytes, RemoteAccess 2: Pascal strings, a longer user record, the
//   birth date as MM-DD-YY;
// - 2267 bytes, IcyBoard: RemoteAccess 2's fields without the length bytes
//   and without a few of them, the birth date as DD-MM-YY.
// None holds the port: that comes from the DORINFO file beside it.

#include <cstddef>
#include <cstdint>

#include "src/door_error.hpp"
#include "src/startup/drop_files/binary_fields.hpp"
#include "src/startup/drop_files/drop_formats.hpp"
#include "src/startup/drop_files/text_fields.hpp"

namespace tarquell {

namespace {

using namespace binary_fields;

enum class TextForm { pascal, fixedWidth };
enum class BirthForm { none, daysSince1600, monthFirst, dayFirst };

// A text field: where it is and how much room it has.
struct TextField {
    std::size_t offset, room;
};

struct ExitinfoLayout {
    std::size_t size;
    TextForm textForm;
    TextField name, location, phone, lastDate;
    std::size_t attribute;  // bit 3: ANSI
    std::size_t level;      // 16 bits
    std::size_t timesOn;    // 16 bits (the low half where it is 32)
    std::size_t uploads, downloads;
    std::size_t screenLength;
    BirthForm birthForm;
    std::size_t birthDate;  // a 32-bit day count, or an 8-character date
    std::size_t minutesLeft;
};

constexpr ExitinfoLayout layouts[] = {
    {476, TextForm::pascal, {241, 35}, {277, 25}, {332, 12}, {351, 8}, 360, 373, 375, 377, 379, 389, BirthForm::none,
     0, 435},
    {1493, TextForm::pascal, {241, 35}, {277, 25}, {332, 12}, {351, 8}, 360, 373, 375, 377, 379, 389,
     BirthForm::monthFirst, 1080, 435},
    {903, TextForm::pascal, {241, 35}, {277, 25}, {332, 12}, {351, 8}, 360, 373, 375, 377, 379, 389,
     BirthForm::daysSince1600, 395, 435},
    {2363, TextForm::pascal, {241, 35}, {277, 25}, {644, 15}, {666, 8}, 675, 691, 697, 701, 705, 723,
     BirthForm::monthFirst, 1137, 1293},
    {2267, TextForm::fixedWidth, {238, 35}, {273, 25}, {632, 15}, {647, 8}, 655, 667, 673, 677, 681, 701,
     BirthForm::dayFirst, 1114, 1253},
};

// The Julian day number of 1 January 1600.
constexpr long julianDayOf1600 = 2305448;

std::string textOf(std::string_view data, const ExitinfoLayout& layout, const TextField& field) {
    return layout.textForm == TextForm::pascal ? pascalString(data, field.offset, field.room)
                                               : paddedText(data, field.offset, field.room);
}

// The birth date in a form the age check reads: a Julian day number, or
// MM-DD-YY; "" for none.
std::string birthDateOf(std::string_view data, const ExitinfoLayout& layout) {
    switch (layout.birthForm) {
    case BirthForm::none:
        return {};
    case BirthForm::daysSince1600: {
        const std::uint32_t days = word32(data, layout.birthDate);
        if (days == 0 || days > 1'000'000) return {};
        return std::to_string(julianDayOf1600 + static_cast<long>(days));
    }
    case BirthForm::monthFirst:
        return pascalString(data, layout.birthDate, 8);
    case BirthForm::dayFirst: {
        const std::string date = paddedText(data, layout.birthDate, 8);
        if (date.size() != 8) return {};
        return date.substr(3, 3) + date.substr(0, 3) + date.substr(6);
    }
    }
    return {};
}

}  // namespace

DropReading readExitinfoBbs(std::string_view content, const DropReading& dorinfo) {
    const ExitinfoLayout* layout = nullptr;
    for (const ExitinfoLayout& candidate : layouts)
        if (content.size() == candidate.size) layout = &candidate;
    if (layout == nullptr)
        throw DoorError{errors::badFileName,
                        std::to_string(content.size()) + " bytes, the size of no EXITINFO.BBS layout"};

    DropReading reading;
    DropLines& slots = reading.lines;
    for (const int taken : {slot::port, slot::speed, slot::dataBits}) slots[taken] = dorinfo.lines[taken];
    reading.nodeNumber = dorinfo.nodeNumber;
    slots[slot::name] = textOf(content, *layout, layout->name);
    slots[slot::location] = textOf(content, *layout, layout->location);
    slots[slot::phone] = textOf(content, *layout, layout->phone);
    slots[slot::lastCall] = textOf(content, *layout, layout->lastDate);
    slots[slot::level] = std::to_string(word16(content, layout->level));
    slots[slot::timesOn] = std::to_string(word16(content, layout->timesOn));
    slots[slot::uploads] = std::to_string(word16(content, layout->uploads));
    slots[slot::downloads] = std::to_string(word16(content, layout->downloads));
    slots[slot::screenLength] = std::to_string(word16(content, layout->screenLength));
    slots[slot::minutesLeft] = std::to_string(signed16(content, layout->minutesLeft));
    slots[slot::graphics] = drop_fields::graphicsSlot((byteAt(content, layout->attribute) & 0x08) != 0);
    slots[slot::birthDate] = birthDateOf(content, *layout);
    return reading;
}

}  // namespace tarquell
