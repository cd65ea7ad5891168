#pragma once
// Turns one state of the screen model into another on an ANSI terminal.
//
// A pure function of the screen the terminal shows and the screen it is to
// show: the output positions the cursor (ESC [ row ; col H), sets colours
// in the one form ESC [ 0 ; fg ; bg m, and writes glyphs as UTF-8. Only the
// cells that differ are drawn. Nothing relies on the terminal's colour
// state on entry or on its line wrap.

#include <string>

#include "src/platform/screen_model.hpp"

namespace tarquell {

// The bytes that change a terminal showing `previous` into one showing
// `next`. With no previous screen (contents unknown) the terminal is reset
// and cleared and every cell drawn. "" when nothing differs.
std::string renderChanges(const ScreenModel* previous, const ScreenModel& next);

}  // namespace tarquell
