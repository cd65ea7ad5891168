#include "src/startup/config_file.hpp"

#include "src/common/number_from_text.hpp"
#include "src/common/text_reader.hpp"
#include "src/common/upper_case.hpp"

namespace tarquell {

DoorConfig parseConfigFile(std::string_view content) {
    TextReader reader(content);
    DoorConfig config;
    config.bbsName = reader.readLine();
    config.sysopName = reader.readLine();
    reader.readLine();  // line 3 is not used
    config.dropFilePath = reader.readLine();
    config.lockedSpeed = reader.readLine();
    config.checkSpec = upperCase(reader.readLine());

    const std::string_view selector = config.checkSpec;
    if (selector.find("AGE") != std::string_view::npos) {
        const std::string_view lastTwo = selector.substr(selector.size() < 2 ? 0 : selector.size() - 2);
        config.minimumAge = toInteger16(numberFromText(lastTwo));
        return config;
    }

    // The first item is read before the end is tested: an empty list is an error.
    do {
        config.allowedLevels.push_back(toInteger32(numberFromText(reader.readItem())));
    } while (!reader.atEnd());
    return config;
}

}  // namespace tarquell
