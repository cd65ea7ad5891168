#include "src/platform/caller_line/open_text.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "src/door_error.hpp"

namespace tarquell {

namespace {

struct Rate {
    long bitsPerSecond;
    speed_t constant;
};

// Every rate termios has a constant for.
constexpr Rate rates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

struct Option {
    std::string_view name;
    bool takesNumber;  // may be followed by a decimal value, e.g. CS1000
};

constexpr Option options[] = {
    {"RS", false}, {"CS", true}, {"DS", true}, {"CD", true},  {"LF", false}, {"PE", false},
    {"OP", true},  {"ASC", false}, {"BIN", false}, {"RB", true}, {"TB", true},
};

// The largest value an option takes (a time-out in milliseconds or a buffer size).
constexpr long largestOptionValue = 65535;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a field of decimal digits, or none when it holds anything
// else or exceeds limit.
std::optional<long> decimal(std::string_view digits, long limit) {
    if (digits.empty()) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

bool isOption(std::string_view field) {
    for (const Option& option : options) {
        if (field.size() < option.name.size()) continue;
        bool sameName = true;
        for (std::size_t i = 0; i < option.name.size(); ++i) sameName = sameName && upper(field[i]) == option.name[i];
        if (!sameName) continue;
        const std::string_view value = field.substr(option.name.size());
        if (value.empty()) return true;
        if (option.takesNumber && decimal(value, largestOptionValue)) return true;
    }
    return false;
}

// Any run of digits: whether the line can take the speed is the line's
// question, since a pseudo-terminal or a handed-down connection only shows
// it. A value past largestSpeedValue reads as that value.
std::optional<long> speedField(std::string_view field) {
    if (field.empty()) return OpenSettings{}.speed;
    long value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), largestSpeedValue);
    }
    return value;
}

std::optional<char> parityField(std::string_view field) {
    if (field.empty()) return OpenSettings{}.parity;
    if (field.size() != 1) return std::nullopt;
    const char parity = upper(field[0]);
    if (std::string_view("NEOSM").find(parity) == std::string_view::npos) return std::nullopt;
    return parity;
}

// A one-digit field from lowest to highest, or fallback when empty.
std::optional<int> digitField(std::string_view field, int fallback, int lowest, int highest) {
    if (field.empty()) return fallback;
    if (field.size() != 1 || field[0] < '0' + lowest || field[0] > '0' + highest) return std::nullopt;
    return field[0] - '0';
}

// Far above any descriptor the kernel hands out.
constexpr long largestPortNumber = 1L << 24;

// The n of prefix + n + ":" at the start of text, written without leading
// zeros and from lowest up; the text after the colon goes to rest.
std::optional<int> numberedName(std::string_view text, std::string_view prefix, long lowest,
                                std::string_view& rest) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(prefix.size(), colon - prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    const std::optional<long> n = decimal(digits, largestPortNumber);
    if (!n || *n < lowest) return std::nullopt;
    rest = text.substr(colon + 1);
    return static_cast<int>(*n);
}

}  // namespace

std::optional<speed_t> termiosSpeed(long bitsPerSecond) {
    for (const Rate& rate : rates)
        if (rate.bitsPerSecond == bitsPerSecond) return rate.constant;
    return std::nullopt;
}

OpenSettings parseOpenText(std::string_view text) {
    OpenSettings settings;
    if (text.substr(0, 10) == "COM0:STDIO") {
        settings.standardStreams = true;
        return settings;
    }
    std::string_view rest;
    if (const std::optional<int> port = numberedName(text, "COM", 1, rest)) {
        settings.port = *port;
    } else if (const std::optional<int> descriptor = numberedName(text, "FD", 0, rest)) {
        settings.port = *descriptor;
        settings.descriptorNamed = true;
    } else {
        throw DoorError{errors::badFileName, "no port named in \"" + std::string(text) + "\""};
    }

    // A field that does not read is named in the error's detail.
    const auto bad = [text](const char* what, std::string_view field) {
        return DoorError{errors::illegalFunctionCall,
                         std::string(what) + " \"" + std::string(field) + "\" in " + std::string(text)};
    };
    for (int index = 0;; ++index) {
        const std::size_t comma = rest.find(',');
        const std::string_view field = rest.substr(0, comma);
        switch (index) {
        case 0: {
            const std::optional<long> speed = speedField(field);
            if (!speed) throw bad("speed", field);
            settings.speed = *speed;
            break;
        }
        case 1: {
            const std::optional<char> parity = parityField(field);
            if (!parity) throw bad("parity", field);
            settings.parity = *parity;
            break;
        }
        case 2: {
            const std::optional<int> dataBits = digitField(field, settings.dataBits, 5, 8);
            if (!dataBits) throw bad("data bits", field);
            settings.dataBits = *dataBits;
            break;
        }
        case 3: {
            const std::optional<int> stopBits = digitField(field, settings.stopBits, 1, 2);
            if (!stopBits) throw bad("stop bits", field);
            settings.stopBits = *stopBits;
            break;
        }
        default:
            if (!isOption(field)) throw bad("option", field);
        }
        if (comma == std::string_view::npos) return settings;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace tarquell
