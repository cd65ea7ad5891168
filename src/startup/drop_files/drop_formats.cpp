/*
 * Tells a drop file's format from its name alone, never from its content. The last part of the
 * path is upper-cased, looked up in a table, then tried against the DORINFO pattern, and whatever
 * is left counts as DOOR.SYS. The node number comes from the same pattern check, so both agree on
 * which names are DORINFO files.
 */
#include "src/startup/drop_files/drop_formats.hpp"

#include <cstddef>

#include "src/common/upper_case.hpp"

namespace tarquell {

namespace {

struct NamedFormat {
    const char* fileName;  // upper case
    DropFormat format;
};

constexpr NamedFormat namedFormats[] = {
    {"DOOR32.SYS", DropFormat::door32Sys},   {"CHAIN.TXT", DropFormat::chainTxt},
    {"CALLINFO.BBS", DropFormat::callinfoBbs}, {"SFDOORS.DAT", DropFormat::sfdoorsDat},
    {"TRIBBS.SYS", DropFormat::tribbsSys},   {"DOORFILE.SR", DropFormat::doorfileSr},
    {"PCBOARD.SYS", DropFormat::pcboardSys}, {"EXITINFO.BBS", DropFormat::exitinfoBbs},
};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The n of DORINFOn.DEF (upper case): zero to two hex digits; none for
// another name.
bool dorinfoSuffix(std::string_view upperName, std::string_view& suffix) {
    constexpr std::string_view prefix = "DORINFO";
    constexpr std::string_view extension = ".DEF";
    // The length test comes first: it keeps the subtraction below from wrapping on a short name,
    // and the prefix and extension from overlapping.
    if (upperName.size() < prefix.size() + extension.size() || upperName.substr(0, prefix.size()) != prefix ||
        upperName.substr(upperName.size() - extension.size()) != extension)
        return false;
    suffix = upperName.substr(prefix.size(), upperName.size() - prefix.size() - extension.size());
    if (suffix.size() > 2) return false;
    for (const char c : suffix)
        if (!isHexDigit(c)) return false;
    return true;
}

}  // namespace

std::string_view fileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

DropFormat dropFormatOf(std::string_view path) {
    const std::string name = upperCase(fileNameOf(path));
    for (const NamedFormat& named : namedFormats)
        if (name == named.fileName) return named.format;
    std::string_view suffix;
    if (dorinfoSuffix(name, suffix)) return DropFormat::dorinfoDef;
    return DropFormat::doorSys;
}

std::string_view dropFormatNames() {
    return "DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS, DOORFILE.SR, "
           "PCBOARD.SYS, EXITINFO.BBS";
}

int dorinfoNode(std::string_view fileName) {
    // The suffix is a view into this string, which therefore has to live until the loops are done.
    const std::string name = upperCase(fileName);
    std::string_view suffix;
    if (!dorinfoSuffix(name, suffix)) return 0;
    bool decimal = true;
    for (const char c : suffix) decimal = decimal && c >= '0' && c <= '9';
    int node = 0;
    // Only 0-9 and A-F get this far. For 1F the value goes 1, then 1 * 16 + 15 = 31; an empty
    // suffix leaves 0.
    for (const char c : suffix) node = node * (decimal ? 10 : 16) + (c <= '9' ? c - '0' : c - 'A' + 10);
    return node;
}

}  // namespace tarquell
