// Any bytes, fed in two chunks: what a decode leaves pending is a short
// unfinished escape sequence from the end of its input, and the final decode
// leaves nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/platform/console/key_decoder.hpp"

static void decodeAndCheck(std::string& pending, bool moreMayFollow) {
    const std::string given = pending;
    tarquell::decodeKeys(pending, moreMayFollow);
    if (!given.ends_with(pending)) std::abort();
    if (!pending.empty() && (!moreMayFollow || pending[0] != '\x1b' || pending.size() > 16)) std::abort();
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
