#include "src/terminal/caller_charset.hpp"

#include <cstring>

#include "src/platform/console/cp437.hpp"
#include "src/platform/console/utf8_keys.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

constexpr std::string_view ansiClear = "\x1b[H\x1b[2J";

// Valid UTF-8 (no overlong form, surrogate or code point past U+10FFFF)
// with at least one character of two bytes or more.
bool isUtf8BeyondAscii(std::string_view text) {
    bool beyondAscii = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const std::optional<Utf8Lead> lead = utf8Lead(byte);
        if (!lead) return false;
        const auto continuations = static_cast<std::size_t>(lead->continuations);
        if (text.size() - i - 1 < continuations) return false;  // cut off
        char32_t value = lead->bits;
        for (std::size_t k = 1; k <= continuations; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        if (!isWholeCodePoint(value, lead->least)) return false;
        beyondAscii = true;
        i += continuations + 1;
    }
    return beyondAscii;
}

}  // namespace

std::optional<CharsetSetting> charsetSettingOf(const char* text) {
    if (text == nullptr || *text == '\0' || std::strcmp(text, "cp437") == 0) return CharsetSetting::cp437;
    if (std::strcmp(text, "utf8") == 0) return CharsetSetting::utf8;
    if (std::strcmp(text, "auto") == 0) return CharsetSetting::automatic;
    return std::nullopt;
}

std::string charsetText(const DoorSession& session) {
    const char* found = session.callerUtf8 ? "utf8" : "cp437";
    switch (session.charsetSetting) {
        case CharsetSetting::cp437: return "cp437";
        case CharsetSetting::utf8: return "utf8";
        case CharsetSetting::automatic: break;
    }
    return session.charsetSettled ? std::string("auto: ") + found : "auto";
}

void noteVerbatimTexts(DoorSession& session) {
    session.callerVerbatimTexts.clear();
    for (const std::string* text : {&session.config.bbsName, &session.config.sysopName}) {
        if (isUtf8BeyondAscii(*text)) session.callerVerbatimTexts.push_back(*text);
    }
}

std::string utf8ForCaller(const DoorSession& session, std::string_view bytes) {
    const bool graphics = callerHasGraphics(session);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        bool verbatim = false;
        for (const std::string& text : session.callerVerbatimTexts) {
            if (bytes.substr(i, text.size()) == text) {
                out += text;
                i += text.size();
                verbatim = true;
                break;
            }
        }
        if (verbatim) continue;
        const auto byte = static_cast<std::uint8_t>(bytes[i++]);
        if (byte == '\f' && graphics) {
            out += ansiClear;
        } else if (byte >= 0x7F) {
            out += cp437ToUtf8(byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace tarquell
