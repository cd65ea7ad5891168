#pragma once
// Takes the escape sequences that a caller's terminal sends for its arrow
// and function keys (ESC [ 2 1 ~, ESC O Q ...) off a byte stream, so that
// they are neither echoed nor taken as typed text. A sequence ends where
// it surely does: a CSI at its final byte (0x40 to 0x7E), an SS3 at the one
// byte after ESC O. Any other byte inside one ends it and counts on its
// own, and so does a byte after a quiet time: ESC then '[' typed by hand
// later is a lone ESC (dropped, as every control character is) and '['.

namespace tarquell {

class EscapeSequenceFilter {
public:
    // Longer than any pause inside one key's sequence, even at 110 bps.
    static constexpr long long quietMilliseconds = 250;
    // Parameter and intermediate bytes a CSI may hold before it is given up.
    static constexpr int longestParameters = 16;

    // True when `byte`, arriving at `nowMs` (any steady millisecond count),
    // is a key of its own; false when it is part of an escape sequence,
    // the ESC that starts one included.
    bool passes(unsigned char byte, long long nowMs);

private:
    enum class State { plain, escape, controlSequence, singleShift };
    State state_ = State::plain;
    long long lastByteMs_ = 0;
    int parameters_ = 0;
};

}  // namespace tarquell
