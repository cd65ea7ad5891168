/*
 * Encodes screens, viewer sizes, node summaries and frames to bytes, decodes them again and
 * compares the result with what went in. Decoders are also given hand-built payloads that break
 * one limit at a time, and these must be refused. Screens pass through encodeScreenChanges() as a
 * framed message, lose their header in payloadOf(), and are then applied to a second ScreenModel
 * that plays the viewer's copy. No socket is opened here, so a failure points at the format
 * itself.
 */
#include "src/platform/console/viewer_protocol.hpp"

#include <gtest/gtest.h>

#include "tests/fakes/viewer_client.hpp"

namespace tarquell {
namespace {

namespace vp = viewer_protocol;

// Gathers the awkward cells in one screen: control codes as characters, the last column of row 24,
// the first of row 25, and the highest colours the decoder accepts, 15 and 7. The cursor is placed
// and hidden last because write() moves it.
ScreenModel sampleScreen() {
    ScreenModel screen;
    screen.setColour(14, 1);
    screen.moveCursor(3, 5);
    screen.write("Hello \x01\x1d\x0d");  // 29 and 13 are cursor moves for write(): see putCell below
    screen.putCell(24, 80, Cell{13, 15, 7});
    screen.putCell(25, 1, Cell{29, 4, 2});
    screen.moveCursor(24, 2);
    screen.showCursor(false);
    return screen;
}

// The decoders take the payload alone. An empty string, which the encoder returns when nothing
// changed, is shorter than a header and makes substr() throw std::out_of_range.
std::string payloadOf(const std::string& frame) { return frame.substr(vp::frameHeaderLength); }

TEST(ScreenChanges, WholeScreenRebuildsEveryCellAndTheCursor) {
    const ScreenModel screen = sampleScreen();
    const std::string frame = vp::encodeScreenChanges(nullptr, screen, {});
    ASSERT_EQ(frame[0], 'C');
    ScreenModel mirror;
    // The mirror starts dirty so that a whole screen which failed to overwrite old cells would
    // leave this text behind.
    mirror.write("stale text");
    // The optional has three outcomes: true for a whole screen, false for changes only, and empty
    // for a refused payload.
    EXPECT_EQ(vp::applyScreenChanges(payloadOf(frame), mirror), std::optional<bool>(true));
    EXPECT_TRUE(testing::sameCellsAndCursor(mirror, screen));
}

TEST(ScreenChanges, OnlyWhatChangedIsSentAndNothingForNoChange) {
    ScreenModel before = sampleScreen();
    ScreenModel after = before;
    EXPECT_EQ(vp::encodeScreenChanges(&before, after, {}), "");
    after.moveCursor(10, 10);
    after.setColour(7, 0);
    after.write("AB");
    const std::string frame = vp::encodeScreenChanges(&before, after, {});
    // Flags, cursor (3 bytes), then one run: row, column, count, two cells.
    EXPECT_EQ(payloadOf(frame).size(), 4u + 3u + 2u * 3u);
    ScreenModel mirror = before;
    EXPECT_EQ(vp::applyScreenChanges(payloadOf(frame), mirror), std::optional<bool>(false));
    EXPECT_TRUE(testing::sameCellsAndCursor(mirror, after));
}

TEST(ScreenChanges, ASmallViewerGetsTheBottomRowsCutAtTheRight) {
    ScreenModel screen;
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        screen.moveCursor(row, 1);
        screen.write(std::string(80, static_cast<char>('A' + row)));
    }
    ScreenModel mirror;
    // A 2 by 10 viewer keeps rows 24 and 25 and columns 1 to 10. Each row has its own letter, 'Y'
    // for 24 and 'Z' for 25, so rows from the wrong end would show.
    ASSERT_TRUE(vp::applyScreenChanges(payloadOf(vp::encodeScreenChanges(nullptr, screen, {2, 10})), mirror));
    EXPECT_EQ(mirror.trimmedRowText(23), "");
    EXPECT_EQ(mirror.trimmedRowText(24), std::string(10, 'A' + 24));
    EXPECT_EQ(mirror.trimmedRowText(25), std::string(10, 'A' + 25));
}

TEST(ScreenChanges, MalformedPayloadsAreRefused) {
    const std::string header = std::string("\x00\x01\x01\x01", 4);
    // Lengths are given because the payloads contain zero bytes. The literals are split before A
    // and B, which are hex digits and would otherwise join the escape. In "run past column 80" the
    // run starts at 0x50, column 80, so its second cell would land on 81; in "cells cut short" two
    // cells need 6 bytes and only 4 follow.
    const struct {
        const char* name;
        std::string payload;
    } cases[] = {
        {"short header", std::string("\x00\x01\x01", 3)},
        {"cursor row 26", std::string("\x00\x1a\x01\x01", 4)},
        {"cursor column 0", std::string("\x00\x01\x00\x01", 4)},
        {"run on row 0", header + std::string("\x00\x01\x01" "A\x07\x00", 6)},
        {"run past column 80", header + std::string("\x01\x50\x02" "A\x07\x00" "B\x07\x00", 9)},
        {"run of 0 cells", header + std::string("\x01\x01\x00", 3)},
        {"foreground 16", header + std::string("\x01\x01\x01" "A\x10\x00", 6)},
        {"background 8", header + std::string("\x01\x01\x01" "A\x07\x08", 6)},
        {"cells cut short", header + std::string("\x01\x01\x02" "A\x07\x00" "B", 7)},
    };
    for (const auto& c : cases) {
        ScreenModel mirror;
        // This tests whether the optional is empty: one that holds false still counts as true, so
        // an accepted payload of changes cannot pass for a refusal.
        EXPECT_FALSE(vp::applyScreenChanges(c.payload, mirror)) << c.name;
    }
}

TEST(ViewerFrames, SizesAndSummariesCarryTheirLimits) {
    EXPECT_EQ(vp::decodeSize(vp::encodeSize({1000, 1})), (Viewport{1000, 1}));
    // encodeSize() does not check its input, which lets the test build sizes that only the decoder
    // turns away.
    for (const Viewport bad : {Viewport{0, 80}, Viewport{25, 0}, Viewport{1001, 80}, Viewport{25, 1001}})
        EXPECT_FALSE(vp::decodeSize(vp::encodeSize(bad))) << bad.rows << "x" << bad.columns;
    EXPECT_FALSE(vp::decodeSize(std::string("\x00\x19\x00", 3)));

    const vp::NodeSummary summary{3, 4242, "Ann \x82 Caller", 65535, -2, "telnet socket", 125, 2, ""};
    EXPECT_EQ(vp::decodeNodeSummary(vp::encodeNodeSummary(summary)), summary);
    // A summary must fill its payload exactly: one byte too many is refused just like one cut off
    // after 20.
    EXPECT_FALSE(vp::decodeNodeSummary(vp::encodeNodeSummary(summary) + "x"));
    EXPECT_FALSE(vp::decodeNodeSummary(vp::encodeNodeSummary(summary).substr(0, 20)));
}

// The caller's character set rides in the line kind's text, past what a
// reader of the line kind alone shows, so that doors and viewers of either
// version read each other's summaries.
TEST(ViewerFrames, TheCharacterSetPassesOlderReadersBy) {
    const vp::NodeSummary withSet{3, 4242, "Ann Caller", 20, 59, "telnet socket", 125, 2, "auto: utf8"};
    const std::string payload = vp::encodeNodeSummary(withSet);
    EXPECT_EQ(vp::decodeNodeSummary(payload), withSet);
    // What a reader that knows only the line kind takes as its text.
    const std::size_t kindAt = payload.find("telnet socket");
    ASSERT_NE(kindAt, std::string::npos);
    // The byte before the text is its length, read as unsigned so that a length above 127 would
    // not turn negative. Here it is 27 shown characters, one zero byte and the 10 of the set, 38
    // in all.
    const auto kindLength = static_cast<unsigned char>(payload[kindAt - 1]);
    const std::string kindText = payload.substr(kindAt, kindLength);
    EXPECT_EQ(kindText.substr(0, vp::lineKindShown), "telnet socket" + std::string(14, ' '));
    EXPECT_EQ(kindText.substr(vp::lineKindShown), std::string(1, '\0') + "auto: utf8");

    // A summary of a door that does not say reads with no set.
    const vp::NodeSummary older{3, 4242, "Ann Caller", 20, 59, "serial device /dev/ttyS0", 125, 2, ""};
    const auto read = vp::decodeNodeSummary(vp::encodeNodeSummary(older));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lineKind, "serial device /dev/ttyS0");
    EXPECT_EQ(read->callerCharset, "");
}

TEST(ViewerFrames, FramesAreTakenWholeAndABadHeaderStopsAtOnce) {
    std::string pending = vp::frame('K', "ab") + vp::frame('S', vp::encodeSize({25, 80})) + "K";
    std::vector<vp::Frame> frames;
    // An unfinished frame at the end is no error: whole frames are moved out of pending and the
    // lone K stays.
    ASSERT_TRUE(vp::takeFrames(pending, vp::viewerFrameAllowed, frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, "ab");
    EXPECT_EQ(pending, "K");  // the start of the next frame waits for its rest
    pending += std::string("\x00\x41", 2);  // 65 bytes of keys announced: refused before they arrive
    EXPECT_FALSE(vp::takeFrames(pending, vp::viewerFrameAllowed, frames));
}

}  // namespace
}  // namespace tarquell
