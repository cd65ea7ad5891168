// Any bytes, fed in two chunks: what a decode leaves pending is a short
// unfinished escape sequence or UTF-8 character from the end of its input,
// and the final decode leaves nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/platform/console/key_decoder.hpp"

// A UTF-8 lead byte and fewer continuation bytes than it asks for.
static bool unfinishedCharacter(const std::string& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || text.size() >= length) return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
    return true;
}

static void decodeAndCheck(std::string& pending, bool moreMayFollow) {
    const std::string given = pending;
    tarquell::decodeKeys(pending, moreMayFollow);
    if (!given.ends_with(pending)) std::abort();
    if (pending.empty()) return;
    const bool escapeSequence = pending[0] == '\x1b' && pending.size() <= 16;
    if (!moreMayFollow || !(escapeSequence || unfinishedCharacter(pending))) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    std::string pending = bytes.substr(0, cut);
    decodeAndCheck(pending, true);
    pending += bytes.substr(cut);
    decodeAndCheck(pending, true);
    decodeAndCheck(pending, false);
    return 0;
}
