// GDI objects: system colours, solid brushes, fonts, logical palettes and icons.
//
// Objects live in one table until DeleteObject; a deleted or unknown handle reads as nothing. The
// stock objects are never deleted. System colours are those of the standard grey 3-D scheme.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "platform/gdi/draw_op.h"
#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// System colour indexes.
enum SysColor : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
};
COLORREF GetSysColor(int index);  // 0 for an unknown index

HBRUSH CreateSolidBrush(COLORREF color);
// The colour of a brush; nullopt for a handle that is not a live brush.
std::optional<COLORREF> BrushColor(HBRUSH brush);

HFONT CreateFontIndirect(const LOGFONT& font);
// Copies the font's description; false for a handle that is not a live font.
bool GetObject(HFONT font, LOGFONT& description);
// The font that windows use when they were given none: "System", 16 pixels, bold.
HFONT SystemFont();

HPALETTE CreatePalette(std::span<const PALETTEENTRY> entries);
std::span<const PALETTEENTRY> PaletteEntries(HPALETTE palette);  // empty for a bad handle

HICON CreateIconFromImage(Image image);
std::shared_ptr<const Image> IconImage(HICON icon);  // null for a bad handle
bool DestroyIcon(HICON icon);

// True when the object existed and was deleted; stock objects stay and answer false.
bool DeleteObject(HBRUSH brush);
bool DeleteObject(HFONT font);
bool DeleteObject(HPALETTE palette);

// How many objects are alive, stock objects excluded: for tests that look for leaks.
std::size_t LiveObjectCount();

}  // namespace platform::gdi
