/*
 * Builds the exact byte strings that tests compare with what a caller with graphics was sent. The
 * opening and the refusal share one box builder, and the colour sequences and line ends are
 * spelled out here, independent of the door's own output code.
 */
#include "tests/fakes/caller_bytes.hpp"

namespace tarquell::testing {

namespace {

const std::string crlf = "\r\n";
const std::string brightWhite = "\x1b[1;37;40m";
const std::string brightGreen = "\x1b[1;32;40m";
const std::string whiteOnRed = "\x1b[0;1;41m";
const std::string yellow = "\x1b[1;33;40m";
// Space, corner, 27 bars, corner and space make 31 columns; the text lines given to box() must
// have the same width.
const std::string top = " \xC9" + std::string(27, '\xCD') + "\xBB ";
const std::string bottom = " \xC8" + std::string(27, '\xCD') + "\xBC ";

std::string box(const std::string& second, const std::string& third) {
    std::string bytes;
    // Each line returns to bright white before its 21-column indent, so the red background does
    // not colour the indent.
    for (const std::string& line : {top, second, third, bottom})
        bytes += brightWhite + std::string(21, ' ') + whiteOnRed + line + crlf;
    return bytes;
}

}  // namespace

std::string expectedOpeningBytes(const std::string& checkMessage) {
    return "\f" + crlf + yellow + std::string(79, ' ') + crlf + crlf + crlf +
           box(" \xBA       Tarquell v2.0       \xBA ", " \xBA   Access gate for callers \xBA ") + crlf + crlf +
           brightWhite + checkMessage + crlf;
}

std::string expectedPassBytes() { return crlf + crlf + crlf + brightWhite + crlf; }

std::string expectedRefusalBytes(const std::string& answer) {
    return crlf + crlf + box(" \xBA  Sorry! This door is for  \xBA ", " \xBA       ADULTS ONLY!        \xBA ") + crlf +
           crlf + brightWhite + "Press [" + brightGreen + "ENTER" + brightWhite + "] to continue..." + answer + crlf +
           brightWhite + crlf;
}

}  // namespace tarquell::testing
