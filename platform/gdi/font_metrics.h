// How big text is: the metrics of a font and the extent of a string, as the display in force
// measures them.
//
// Dialog layout (base units), list items and the select-file dialog's prompt all measure text, and
// the answer must match what the display then draws. A backend that draws with a real toolkit
// installs its own measurer; without one, a fixed model stands in: every character of an 8-point
// "MS Sans Serif" (11 pixels) is 6 pixels wide and a line is 13 pixels high, the proportions of the
// original dialog font on a 96-dpi screen, scaled for other sizes. Tests rely on that model.
#pragma once

#include <string_view>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual TEXTMETRIC Metrics(const LOGFONT& font) = 0;
  // One line of ANSI text; no prefix characters are interpreted.
  virtual SIZE Extent(const LOGFONT& font, std::string_view ansi) = 0;
};

// The fixed model described above.
FontMetrics& ModelFontMetrics();

// The measurer in force (the model until a backend installs one). Installing nullptr goes back to
// the model; the measurer must outlive its installation.
FontMetrics& CurrentFontMetrics();
void InstallFontMetrics(FontMetrics* metrics);

// The character height in pixels that a LOGFONT asks for (11 for 8 points on a 96-dpi screen).
int CharacterHeight(const LOGFONT& font);

}  // namespace platform::gdi
