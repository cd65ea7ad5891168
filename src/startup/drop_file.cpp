#include "src/startup/drop_file.hpp"

#include <cstddef>

#include "src/common/text_reader.hpp"

namespace tarquell {

std::array<std::string, 81> parseDropFile(std::string_view content) {
    std::array<std::string, 81> lines;
    TextReader reader(content);
    for (std::size_t n = 1; n < lines.size() && !reader.atEnd(); ++n) lines[n] = reader.readLine();
    return lines;
}

}  // namespace tarquell
