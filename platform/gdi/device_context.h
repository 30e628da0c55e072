// Device contexts and the drawing calls the system makes with them.
//
// A device context draws onto a DrawTarget (a window's client area, given to it by the window
// system) in that target's client coordinates. Every call becomes one DrawOp handed to the target,
// which keeps it in its picture and tells the display. A context starts with the system font, black
// text on a white opaque background, text aligned at the top left, and the default palette.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gdi/draw_op.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
  virtual void Draw(const DrawOp& op) = 0;
};

// Made by the window system for BeginPaint and GetDC, and deleted by EndPaint and ReleaseDC.
HDC CreateDrawingContext(DrawTarget& target);
bool DeleteDrawingContext(HDC dc);

HFONT SelectObject(HDC dc, HFONT font);      // returns the previous font, 0 for a bad handle
HBRUSH SelectObject(HDC dc, HBRUSH brush);   // returns the previous brush
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
int RealizePalette(HDC dc);  // the number of entries realised

COLORREF SetTextColor(HDC dc, COLORREF color);  // the previous colour
enum BkMode : int { TRANSPARENT = 1, OPAQUE = 2 };
int SetBkMode(HDC dc, int mode);
enum TextAlign : unsigned { TA_TOP = 0, TA_LEFT = 0, TA_BASELINE = 24 };
unsigned SetTextAlign(HDC dc, unsigned align);

bool TextOut(HDC dc, int x, int y, std::string_view ansi);
bool GetTextExtentPoint(HDC dc, std::string_view ansi, SIZE& size);
bool GetTextMetrics(HDC dc, TEXTMETRIC& metrics);

// Fills from left, top up to but not including right, bottom.
int FillRect(HDC dc, const RECT& rect, HBRUSH brush);
void DrawFocusRect(HDC dc, const RECT& rect);
bool DrawIcon(HDC dc, int x, int y, HICON icon);

// Draws device-independent bits unstretched. `info` is the bitmap's header and colour table, `bits`
// its rows; scan line 0 is the bottom row of a bottom-up bitmap. colorUse 0: the colour table
// holds RGB quads; 1: 16-bit indexes into the selected palette. Returns the scan lines drawn, 0 when
// the header cannot be read or the rows are not there.
enum DibColors : int { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc, int startScan,
                      int scanLines, std::span<const std::uint8_t> bits, std::span<const std::uint8_t> info,
                      int colorUse);

}  // namespace platform::gdi
