// The font of the windows a person sees, as numbers, for measuring without a display.
//
// The fltk backend shows a dialog's 8-point "MS Sans Serif" (and every face it does not know) in
// the toolkit's sans-serif face at size 10 (DejaVu Sans through fontconfig on a Debian desktop).
// A tool that judges whether a text fits its control must measure it with that face, not with the
// fixed model (font_metrics.h), whose 6 pixels a character make most texts wider than they are
// drawn. The table below holds that face's advance widths, taken from the toolkit; a test on a
// real display compares every entry with the toolkit's own measurement, so that it cannot drift.
//
// The toolkit's string widths are the sums of its whole-pixel advances (it does not kern), so a
// string's width is the sum of its characters' entries. The face comes in normal and bold weight
// (dialog base units are taken from the bold font, the controls show the normal one). Other sizes
// scale the table and other faces are measured as the sans-serif face: near, not exact.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gdi/font_metrics.h"

namespace platform::gdi {

// The toolkit size the tables were taken at, and the face's line height and descent there.
inline constexpr int kToolkitFontSize = 10;
inline constexpr int kToolkitFontHeight = 13;
inline constexpr int kToolkitFontDescent = 3;

// Advance widths in pixels of the ANSI characters 0x20 to 0xFF, as the toolkit shows them (the
// code page's undefined positions as whatever the toolkit draws for them). Control characters
// below 0x20 take no width.
inline constexpr unsigned char kFirstTableCharacter = 0x20;
using ToolkitFontWidths = std::array<std::uint8_t, 224>;
inline constexpr ToolkitFontWidths kToolkitNormalWidths = {
    3, 4, 5, 8, 6, 10, 8, 3, 4, 4, 5, 8, 3, 4, 3, 3,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 8, 8, 8, 5,
    10, 7, 7, 7, 8, 6, 6, 8, 8, 3, 3, 7, 6, 9, 7, 8,
    6, 8, 7, 6, 6, 7, 7, 10, 7, 6, 7, 4, 3, 4, 8, 5,
    5, 6, 6, 6, 6, 6, 4, 6, 6, 3, 3, 6, 3, 10, 6, 6,
    6, 6, 4, 5, 4, 6, 6, 8, 6, 6, 5, 6, 3, 6, 8, 6,
    6, 6, 3, 4, 5, 10, 5, 5, 5, 13, 6, 4, 11, 6, 7, 6,
    6, 3, 3, 5, 5, 6, 5, 10, 5, 10, 5, 4, 10, 6, 5, 6,
    3, 4, 6, 6, 6, 6, 3, 5, 5, 10, 5, 6, 8, 4, 10, 5,
    5, 8, 4, 4, 5, 6, 6, 3, 5, 4, 5, 6, 10, 10, 10, 5,
    7, 7, 7, 7, 7, 7, 10, 7, 6, 6, 6, 6, 3, 3, 3, 3,
    8, 7, 8, 8, 8, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 10, 6, 6, 6, 6, 6, 3, 3, 3, 3,
    6, 6, 6, 6, 6, 6, 6, 8, 6, 6, 6, 6, 6, 6, 6, 6
};
inline constexpr ToolkitFontWidths kToolkitBoldWidths = {
    3, 5, 5, 8, 7, 10, 9, 3, 5, 5, 5, 8, 4, 4, 4, 4,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 4, 4, 8, 8, 8, 6,
    10, 8, 8, 7, 8, 7, 7, 8, 8, 4, 4, 8, 6, 10, 8, 9,
    7, 9, 8, 7, 7, 8, 8, 11, 8, 7, 7, 5, 4, 5, 8, 5,
    5, 7, 7, 6, 7, 7, 4, 7, 7, 3, 3, 7, 3, 10, 7, 7,
    7, 7, 5, 6, 5, 7, 7, 9, 6, 7, 6, 7, 4, 7, 8, 6,
    7, 6, 4, 4, 7, 10, 5, 5, 5, 14, 7, 4, 12, 6, 7, 6,
    6, 4, 4, 7, 7, 6, 5, 10, 5, 10, 6, 4, 11, 6, 6, 7,
    3, 5, 7, 7, 6, 7, 4, 5, 5, 10, 6, 6, 8, 4, 10, 5,
    5, 8, 4, 4, 5, 7, 6, 4, 5, 4, 6, 6, 10, 10, 10, 6,
    8, 8, 8, 8, 8, 8, 11, 7, 7, 7, 7, 7, 4, 4, 4, 4,
    8, 8, 9, 9, 9, 9, 9, 8, 9, 8, 8, 8, 8, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 10, 6, 7, 7, 7, 7, 3, 3, 3, 3,
    7, 7, 7, 7, 7, 7, 7, 8, 7, 7, 7, 7, 7, 7, 7, 7
};

// Metrics from the table, for a LOGFONT mapped to a toolkit size as the backend maps it (a
// character height of h pixels becomes size h * 10 / 11, rounded, at least 6).
FontMetrics& ToolkitTableFontMetrics();

// The toolkit size a LOGFONT is shown at.
int ToolkitFontSize(const LOGFONT& font);

}  // namespace platform::gdi
