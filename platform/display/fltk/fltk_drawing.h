// Drawing with FLTK what the GDI recorded: fonts for LOGFONTs, text metrics, and the replay of a
// window's picture. Also the colours of the 3-D scheme as FLTK colours.
//
// "MS Sans Serif" (and every face we do not know) stands in as FLTK's sans-serif face, which
// fontconfig resolves (DejaVu Sans on a stock Debian desktop); "Courier" faces as the monospace
// face, serif faces as the serif face. A character height of h pixels becomes a toolkit size of
// h * 10 / 11, rounded: 8 points (11 pixels) become size 10, which in DejaVu Sans gives the base
// units 6 by 13 of the original font at normal weight.
#pragma once

#include <FL/Enumerations.H>

#include <string>
#include <string_view>

#include "platform/gdi/draw_op.h"
#include "platform/gdi/font_metrics.h"

class Fl_RGB_Image;

namespace platform::display::fltk {

struct ToolkitFont {
  Fl_Font face = FL_HELVETICA;
  Fl_Fontsize size = 10;
};
ToolkitFont MapFont(const gdi::LOGFONT& font);

Fl_Color ToolkitColor(gdi::COLORREF color);
Fl_Color SysColor(int index);

// Text of the system (ANSI) as the toolkit shows it (UTF-8).
std::string ToUtf8(std::string_view ansi);

class ToolkitFontMetrics final : public gdi::FontMetrics {
 public:
  gdi::TEXTMETRIC Metrics(const gdi::LOGFONT& font) override;
  gdi::SIZE Extent(const gdi::LOGFONT& font, std::string_view ansi) override;
};

// Draws a picture with its client origin at x, y of the current window, clipped to w by h.
void ReplayPicture(const gdi::Picture& picture, int x, int y, int w, int h);
// Drops cached toolkit images that no picture uses any more.
void PruneImageCache();

// An image of the GDI as a toolkit image, cached while the picture holds it.
Fl_RGB_Image* ToolkitImage(const std::shared_ptr<const gdi::Image>& image);

}  // namespace platform::display::fltk
