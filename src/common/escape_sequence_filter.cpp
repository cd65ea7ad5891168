/*
 * Sorts a byte stream one byte per call, remembering between calls how far into a sequence it is
 * and when the last byte came. Bytes must therefore be passed in order of arrival, with times from
 * one clock.
 */
#include "src/common/escape_sequence_filter.hpp"

namespace tarquell {

namespace {

constexpr unsigned char escape = 27;

bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool isParameterByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }

}  // namespace

bool EscapeSequenceFilter::passes(unsigned char byte, long long nowMs) {
    // Done before the byte is judged: after a gap of 250 ms the sequence still goes on, after 251
    // ms it is dropped.
    if (state_ != State::plain && nowMs - lastByteMs_ > quietMilliseconds) state_ = State::plain;
    lastByteMs_ = nowMs;
    switch (state_) {
        case State::plain:
            if (byte != escape) return true;
            state_ = State::escape;
            return false;
        case State::escape:
            if (byte == '[') {
                state_ = State::controlSequence;
                parameters_ = 0;
                return false;
            }
            if (byte == 'O') {
                state_ = State::singleShift;
                return false;
            }
            break;
        case State::controlSequence:
            // A 17th parameter byte fails this test and is no final byte either, so it ends the
            // sequence and passes as typed.
            if (isParameterByte(byte) && parameters_ < longestParameters) {
                ++parameters_;
                return false;
            }
            if (isFinalByte(byte)) {
                state_ = State::plain;
                return false;
            }
            break;
        case State::singleShift:
            if (isFinalByte(byte)) {
                state_ = State::plain;
                return false;
            }
            break;
    }
    // Not what the sequence could go on with: it has ended, and the byte counts afresh.
    state_ = State::plain;
    // Recurses only once, since the plain state always returns. In ESC ESC [ A the second ESC
    // starts a new sequence here.
    return passes(byte, nowMs);
}

}  // namespace tarquell
