// Texts that do not fit their controls: a translation is longer than the text the dialog was laid
// out for, and a translator should see that before users do.
//
// Each dialog's texts are measured as the windows a person sees show them: the dialog's font in
// normal weight (as every dialog of the runtime gives its controls), in the toolkit's face
// (platform/gdi/toolkit_font_widths.h), not the fixed model of headless runs, against the control's
// size in pixels from the base units that face gives the dialog's font.
// A push button's text must fit one line inside its edge; a check box's or radio button's beside
// its box; a static text within its lines, word-wrapped where the control wraps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools::rc {

// One warning per text that does not fit, naming the dialog, the control, its text (UTF-8) and the
// widths; nothing for a module that is not an NE module or has no dialogs.
std::vector<std::string> FindTextsThatDoNotFit(std::span<const std::uint8_t> module);

}  // namespace tools::rc
