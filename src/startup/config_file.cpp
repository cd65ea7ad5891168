#include "src/startup/config_file.hpp"

#include <optional>
#include <string>

#include "src/common/number_from_text.hpp"
#include "src/common/text_reader.hpp"
#include "src/common/upper_case.hpp"
#include "src/door_error.hpp"

namespace tarquell {

namespace {

constexpr int selectorLine = 6;
constexpr std::size_t longestAge = 3;

std::string lineText(int line) { return "configuration line " + std::to_string(line); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The selector is upper-cased: a to z are A to Z there.
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A run of digits from `start` to `end` that is a word of its own, or
// follows AGE directly ("AGE18"): no letter touches it otherwise, so that a
// typo such as "AGE 1B", "AGE l8" or "AGE 18O" is no age.
bool standsAlone(std::string_view selector, std::size_t start, std::size_t end) {
    const bool afterAge = start >= 3 && selector.substr(start - 3, 3) == "AGE";
    if (start > 0 && isLetter(selector[start - 1]) && !afterAge) return false;
    return end == selector.size() || !isLetter(selector[end]);
}

// The value of the one run of digits in the selector, when there is exactly
// one, it has at most three digits and it stands alone.
std::optional<int> singleAge(std::string_view selector) {
    std::optional<int> age;
    for (std::size_t i = 0; i < selector.size();) {
        if (!isDigit(selector[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < selector.size() && isDigit(selector[i])) ++i;
        if (age || i - start > longestAge || !standsAlone(selector, start, i)) return std::nullopt;
        age = std::stoi(std::string(selector.substr(start, i - start)));
    }
    return age;
}

// An item is a level only when the number rule reads all of it: a typo
// such as "1O0", "l00" or "20a" is refused, not read as its leading digits.
std::int32_t levelOf(const std::string& item, int line) {
    const auto noLevel = [&] {
        return DoorError{errors::inputPastEnd, lineText(line) + ": " + quotedValue(item) + " is no level"};
    };
    if (!holdsNumberDigit(item)) throw noLevel();
    try {
        if (const std::optional<double> value = numberFromWholeText(item)) return toInteger32(*value);
    } catch (DoorError& failure) {
        failure.file = lineText(line) + ": level " + quotedValue(item) + " out of range";
        throw;
    }
    throw noLevel();
}

}  // namespace

DoorConfig parseConfigFile(std::string_view content) {
    TextReader reader(content);
    DoorConfig config;
    int linesRead = 0;
    const auto nextLine = [&] {
        if (reader.atEnd()) throw DoorError{errors::inputPastEnd, lineText(linesRead + 1) + " missing"};
        ++linesRead;
        return reader.readLine();
    };
    config.bbsName = nextLine();
    config.sysopName = nextLine();
    nextLine();  // line 3 is not used
    config.dropFilePath = nextLine();
    config.lockedSpeed = nextLine();
    config.checkSpec = upperCase(nextLine());

    const std::string_view selector = config.checkSpec;
    if (selector.find("AGE") != std::string_view::npos) {
        const std::optional<int> age = singleAge(selector);
        if (!age) throw DoorError{errors::inputPastEnd, lineText(selectorLine) + ": no single minimum age"};
        config.minimumAge = static_cast<std::int16_t>(*age);
        return config;
    }

    while (!reader.atEnd()) {
        const int line = reader.lineNumber();
        const std::string item = reader.readItem();
        if (!item.empty()) config.allowedLevels.push_back(levelOf(item, line));
    }
    if (config.allowedLevels.empty()) {
        throw DoorError{errors::inputPastEnd, "configuration: no allowed level after line 6"};
    }
    return config;
}

}  // namespace tarquell
