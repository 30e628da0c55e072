// Device contexts: state per context, and each drawing call as a DrawOp for its target.
#include "platform/gdi/device_context.h"

#include <map>

#include "platform/gdi/dib.h"
#include "platform/gdi/font_metrics.h"

namespace platform::gdi {
namespace {

// What one HDC stands for. The target is borrowed, not owned, so it must outlive the context.
// Brush and palette start as zero handles; CreateDrawingContext fills in the target and the font.
struct Context {
  DrawTarget* target = nullptr;
  HFONT font{};
  HBRUSH brush{};
  HPALETTE palette{};
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  unsigned align = TA_TOP;
};

// Keyed by the handle's 16-bit value. Map nodes stay where they are, so a pointer from Find
// remains good while other contexts come and go, until its own entry is erased.
std::map<std::uint16_t, Context>& Contexts() {
  static std::map<std::uint16_t, Context> contexts;
  return contexts;
}

Context* Find(HDC dc) {
  auto& contexts = Contexts();
  const auto found = contexts.find(static_cast<std::uint16_t>(dc));
  return found == contexts.end() ? nullptr : &found->second;
}

// Falls back to the system font when the selected handle no longer describes a font, so measuring
// and drawing have a font to work with.
LOGFONT FontOf(const Context& context) {
  LOGFONT font;
  if (!GetObject(context.font, font)) GetObject(SystemFont(), font);
  return font;
}

}  // namespace

HDC CreateDrawingContext(DrawTarget& target) {
  auto& contexts = Contexts();
  // Takes the lowest free number from 1 up, leaving 0 to mean failure: with 1 and 3 in use the
  // next handle is 2. Numbers freed by DeleteDrawingContext are given out again.
  std::uint16_t handle = 1;
  while (contexts.count(handle) != 0) ++handle;
  Context context;
  context.target = &target;
  context.font = SystemFont();
  contexts.emplace(handle, context);
  return HDC{handle};
}

bool DeleteDrawingContext(HDC dc) { return Contexts().erase(static_cast<std::uint16_t>(dc)) != 0; }

HFONT SelectObject(HDC dc, HFONT font) {
  Context* context = Find(dc);
  if (!context) return HFONT{};
  LOGFONT unused;
  // Only the success of the lookup matters; a refused font leaves the current one selected.
  if (!GetObject(font, unused)) return HFONT{};
  const HFONT previous = context->font;
  context->font = font;
  return previous;
}

// A zero result means either a bad context or that no brush had been selected before.
HBRUSH SelectObject(HDC dc, HBRUSH brush) {
  Context* context = Find(dc);
  if (!context) return HBRUSH{};
  const HBRUSH previous = context->brush;
  context->brush = brush;
  return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool /*forceBackground*/) {
  Context* context = Find(dc);
  if (!context) return HPALETTE{};
  const HPALETTE previous = context->palette;
  context->palette = palette;
  return previous;
}

// The target is told only the number of entries. The colours themselves are applied later, when
// SetDIBitsToDevice turns palette indexes into pixels.
int RealizePalette(HDC dc) {
  Context* context = Find(dc);
  if (!context) return 0;
  DrawOp op;
  op.kind = DrawKind::kPalette;
  op.paletteSize = static_cast<int>(PaletteEntries(context->palette).size());
  context->target->Draw(op);
  return op.paletteSize;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  Context* context = Find(dc);
  if (!context) return 0;
  const COLORREF previous = context->textColor;
  context->textColor = color;
  return previous;
}

int SetBkMode(HDC dc, int mode) {
  Context* context = Find(dc);
  // Valid modes are 1 and 2, so a result of 0 can only mean failure, and the old mode stays.
  if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = context->bkMode;
  context->bkMode = mode;
  return previous;
}

unsigned SetTextAlign(HDC dc, unsigned align) {
  Context* context = Find(dc);
  if (!context) return 0;
  const unsigned previous = context->align;
  context->align = align;
  return previous;
}

bool TextOut(HDC dc, int x, int y, std::string_view ansi) {
  Context* context = Find(dc);
  if (!context) return false;
  DrawOp op;
  op.kind = DrawKind::kText;
  op.font = FontOf(*context);
  const TEXTMETRIC tm = CurrentFontMetrics().Metrics(op.font);
  const SIZE extent = CurrentFontMetrics().Extent(op.font, ansi);
  // TA_BASELINE is 24, two bits, so both must be set. With an ascent of 13, a height of 16 and y =
  // 100, baseline alignment gives top 87, bottom 103 and baseline 100; otherwise they are 100, 116
  // and 113.
  const int top = (context->align & TA_BASELINE) == TA_BASELINE ? y - tm.tmAscent : y;
  op.rect = {x, top, x + extent.cx, top + tm.tmHeight};
  op.baseline = top + tm.tmAscent;
  op.text = std::string(ansi);
  op.color = context->textColor;
  op.opaque = context->bkMode == OPAQUE;
  op.background = context->bkColor;
  context->target->Draw(op);
  return true;
}

bool GetTextExtentPoint(HDC dc, std::string_view ansi, SIZE& size) {
  const Context* context = Find(dc);
  if (!context) return false;
  size = CurrentFontMetrics().Extent(FontOf(*context), ansi);
  return true;
}

bool GetTextMetrics(HDC dc, TEXTMETRIC& metrics) {
  const Context* context = Find(dc);
  if (!context) return false;
  metrics = CurrentFontMetrics().Metrics(FontOf(*context));
  return true;
}

int FillRect(HDC dc, const RECT& rect, HBRUSH brush) {
  Context* context = Find(dc);
  const auto color = BrushColor(brush);
  if (!context || !color) return 0;
  // Nothing to paint still counts as success, but only after the context and brush have passed.
  if (rect.IsEmpty()) return 1;
  DrawOp op;
  op.kind = DrawKind::kFillRect;
  op.rect = rect;
  op.color = *color;
  context->target->Draw(op);
  return 1;
}

void DrawFocusRect(HDC dc, const RECT& rect) {
  Context* context = Find(dc);
  if (!context) return;
  DrawOp op;
  op.kind = DrawKind::kFocusRect;
  op.rect = rect;
  context->target->Draw(op);
}

bool DrawIcon(HDC dc, int x, int y, HICON icon) {
  Context* context = Find(dc);
  auto image = IconImage(icon);
  if (!context || !image) return false;
  DrawOp op;
  op.kind = DrawKind::kIcon;
  op.rect = {x, y, x + image->width, y + image->height};
  // Moved only after the rectangle has read the image's size, because the move leaves the pointer
  // empty.
  op.image = std::move(image);
  context->target->Draw(op);
  return true;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc, int startScan,
                      int scanLines, std::span<const std::uint8_t> bits, std::span<const std::uint8_t> info,
                      int colorUse) {
  Context* context = Find(dc);
  if (!context || width <= 0 || height <= 0) return 0;
  // CutDib takes an empty palette span to mean that the colour table holds RGB quads.
  const DibSource source{info, bits, colorUse == DIB_PAL_COLORS ? PaletteEntries(context->palette)
                                                                  : std::span<const PALETTEENTRY>{}};
  DibCut cut;
  // The image has the full requested size even when the caller passes only a band of rows; the
  // other pixels stay transparent. For a height of 100 with startScan 0 and 20 rows given, the
  // picture is 100 high and the call returns 20.
  const auto image = CutDib(source, {xSrc, ySrc, width, height, startScan, scanLines}, cut);
  if (!image) return 0;
  DrawOp op;
  op.kind = DrawKind::kImage;
  op.rect = {xDest, yDest, xDest + width, yDest + height};
  op.image = std::make_shared<const Image>(std::move(*image));
  context->target->Draw(op);
  return cut.scanLinesDrawn;
}

}  // namespace platform::gdi
