#pragma once
// The caller's character set: the TARQUELL_CHARSET setting, and the door's
// code page 437 output as UTF-8 for a caller whose terminal shows UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "src/door_session.hpp"

namespace tarquell {

// The setting of TARQUELL_CHARSET (none or empty: cp437); none for any
// other text than cp437, utf8 or auto.
std::optional<CharsetSetting> charsetSettingOf(const char* text);

// What the sysop's record and the node list say of the caller's set:
// "cp437", "utf8", or for auto "auto" and what the probe found ("auto: utf8").
std::string charsetText(const DoorSession& session);

// Notes the configuration's texts that are UTF-8 with a byte of 0x80 or
// above (a Linux sysop's "Café BBS"): a UTF-8 caller gets them as they
// stand. Every other text is taken as code page 437.
void noteVerbatimTexts(DoorSession& session);

// The bytes for a UTF-8 caller: each byte of 0x7F and above as the UTF-8
// of its code page 437 glyph, the one the sysop's screen shows, the noted
// UTF-8 texts as they stand, control characters and ANSI sequences
// unchanged, except that with graphics the form feed is ESC [ H ESC [ 2 J,
// the clear that VT-style terminals obey.
std::string utf8ForCaller(const DoorSession& session, std::string_view bytes);

}  // namespace tarquell
