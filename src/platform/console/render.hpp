#pragma once
// Turns one state of the screen model into another on an ANSI terminal.
//
// A pure function of the screen the terminal shows and the screen it is to
// show: the output positions the cursor (ESC [ row ; col H), sets colours
// in the one form ESC [ 0 ; fg ; bg m, and writes glyphs as UTF-8. Only the
// cells that differ are drawn. Nothing relies on the terminal's colour
// state on entry or on its line wrap.
//
// The terminal may have any size (the viewport). The screen stays at its
// top left: a terminal shorter than the screen shows the screen's bottom
// rows that fit (the status bar always), a narrower one each row cut at its
// right edge; nothing is ever written past the terminal's last row or
// column, so the terminal never wraps or scrolls. A cursor outside what is
// shown is hidden.

#include <string>

#include "src/platform/console/screen_model.hpp"

namespace tarquell {

// The size of the sysop's terminal in character cells.
struct Viewport {
    int rows = ScreenModel::rows;
    int columns = ScreenModel::columns;
    bool operator==(const Viewport&) const = default;
};

// The bytes that change a terminal of size `viewport` showing `previous`
// into one showing `next`. With no previous screen (contents unknown, or
// the terminal resized) the colours are reset, every shown cell is drawn and
// a larger terminal's margins are erased. "" when nothing shown differs.
std::string renderChanges(const ScreenModel* previous, const ScreenModel& next, Viewport viewport = {});

}  // namespace tarquell
