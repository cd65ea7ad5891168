// Any bytes, read as a viewer's messages to the door and as the door's to a
// viewer: every frame taken is one the rule allows, what stays pending is
// less than one allowed frame, sizes decode only in range, and a SCREEN
// leaves only valid cells and a cursor on the screen.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/platform/console/viewer_protocol.hpp"

namespace vp = tarquell::viewer_protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string pending = bytes;
    std::vector<vp::Frame> frames;
    if (vp::takeFrames(pending, vp::viewerFrameAllowed, frames)) {
        if (pending.size() >= vp::frameHeaderLength + vp::maxKeysLength) std::abort();
        for (const vp::Frame& frame : frames) {
            if (!vp::viewerFrameAllowed(frame.kind, frame.payload.size())) std::abort();
            if (frame.kind != vp::sizeKind) continue;
            if (const auto viewport = vp::decodeSize(frame.payload)) {
                if (viewport->rows < 1 || viewport->rows > vp::maxSizeDimension || viewport->columns < 1 ||
                    viewport->columns > vp::maxSizeDimension)
                    std::abort();
            }
        }
    }

    tarquell::ScreenModel mirror;
    if (vp::applyScreenChanges(bytes, mirror)) {
        for (int row = 1; row <= tarquell::ScreenModel::rows; ++row)
            for (int column = 1; column <= tarquell::ScreenModel::columns; ++column)
                if (mirror.cell(row, column).foreground > 15 || mirror.cell(row, column).background > 7) std::abort();
    }
    if (const auto summary = vp::decodeNodeSummary(bytes)) {
        if (vp::encodeNodeSummary(*summary) != bytes) std::abort();
    }
    if (const auto ending = vp::decodeEnding(bytes)) {
        if (vp::encodeEnding(*ending) != bytes) std::abort();
    }
    return 0;
}
