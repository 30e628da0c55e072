// Fonts, metrics, colours and picture replay for the fltk backend.
#include "platform/display/fltk/fltk_drawing.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/dosfs/ansi.h"
#include "platform/gdi/gdi_objects.h"

namespace platform::display::fltk {
namespace {

// Turns what the GDI recorded into FLTK drawing. MapFont chooses the face and size for measuring
// as well as for replay, so that text is drawn in the font it was measured with. Images are
// converted once and kept in a static map under the address of their source; an entry also holds
// that source, so the address cannot pass to another image while the entry exists. Drawing and
// measuring set FLTK's global font, colour and line style.
struct CachedImage {
  std::shared_ptr<const gdi::Image> source;
  // Fl_RGB_Image points into these bytes and does not copy them, so they must live as long as
  // `image`. Being declared first, they are destroyed after it.
  std::vector<unsigned char> rgba;
  std::unique_ptr<Fl_RGB_Image> image;
};

std::map<const gdi::Image*, CachedImage>& Cache() {
  static std::map<const gdi::Image*, CachedImage> cache;
  return cache;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && dosfs::AnsiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

ToolkitFont MapFont(const gdi::LOGFONT& font) {
  const std::string_view face = font.FaceName();
  const bool bold = font.lfWeight >= 600;
  const bool italic = font.lfItalic != 0;
  Fl_Font base = FL_HELVETICA;
  if (StartsWithNoCase(face, "Courier") || StartsWithNoCase(face, "Fixedsys") || StartsWithNoCase(face, "Terminal")) {
    base = FL_COURIER;
  } else if (StartsWithNoCase(face, "Times") || StartsWithNoCase(face, "MS Serif") || StartsWithNoCase(face, "Roman")) {
    base = FL_TIMES;
  }
  ToolkitFont mapped;
  // FLTK numbers the faces of a family so that the styles add up: bold italic Courier is 4 + 1 + 2
  // = 7.
  mapped.face = base + (bold ? FL_BOLD : 0) + (italic ? FL_ITALIC : 0);
  mapped.size = static_cast<Fl_Fontsize>(std::lround(gdi::CharacterHeight(font) * 10.0 / 11.0));
  // Tiny heights stop at 6: a character height of 5 gives 4.5, rounded to 5, and is raised.
  if (mapped.size < 6) mapped.size = 6;
  return mapped;
}

Fl_Color ToolkitColor(gdi::COLORREF color) {
  return fl_rgb_color(gdi::GetRValue(color), gdi::GetGValue(color), gdi::GetBValue(color));
}

Fl_Color SysColor(int index) { return ToolkitColor(gdi::GetSysColor(index)); }

std::string ToUtf8(std::string_view ansi) { return dosfs::AnsiToUtf8(ansi); }

gdi::TEXTMETRIC ToolkitFontMetrics::Metrics(const gdi::LOGFONT& font) {
  const ToolkitFont mapped = MapFont(font);
  fl_font(mapped.face, mapped.size);
  gdi::TEXTMETRIC tm;
  tm.tmHeight = fl_height();
  tm.tmDescent = fl_descent();
  tm.tmAscent = tm.tmHeight - tm.tmDescent;
  // A character height of 11 in a toolkit line of 13 pixels leaves 2.
  tm.tmInternalLeading = tm.tmHeight - gdi::CharacterHeight(font);
  tm.tmAveCharWidth = static_cast<int>(std::lround(fl_width("x")));
  tm.tmMaxCharWidth = static_cast<int>(std::lround(fl_width("W")));
  tm.tmWeight = font.lfWeight;
  return tm;
}

gdi::SIZE ToolkitFontMetrics::Extent(const gdi::LOGFONT& font, std::string_view ansi) {
  const ToolkitFont mapped = MapFont(font);
  fl_font(mapped.face, mapped.size);
  const std::string text = ToUtf8(ansi);
  // The length counts UTF-8 bytes, not characters. Rounding up keeps a fraction of a pixel from
  // being lost; an empty text still has the height of a line.
  return {static_cast<int>(std::ceil(fl_width(text.c_str(), static_cast<int>(text.size())))), fl_height()};
}

Fl_RGB_Image* ToolkitImage(const std::shared_ptr<const gdi::Image>& image) {
  if (!image || image->width <= 0 || image->height <= 0) return nullptr;
  auto& cache = Cache();
  auto found = cache.find(image.get());
  if (found != cache.end()) return found->second.image.get();
  CachedImage entry;
  entry.source = image;
  entry.rgba.resize(image->pixels.size() * 4);
  for (std::size_t i = 0; i < image->pixels.size(); ++i) {
    const std::uint32_t p = image->pixels[i];
    // Pixels hold alpha in the top byte, then red, green and blue, while FLTK wants the bytes as
    // R, G, B, A: 0x80FF4020 becomes FF 40 20 80.
    entry.rgba[i * 4 + 0] = static_cast<unsigned char>(p >> 16);
    entry.rgba[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
    entry.rgba[i * 4 + 2] = static_cast<unsigned char>(p);
    entry.rgba[i * 4 + 3] = static_cast<unsigned char>(p >> 24);
  }
  // Moving the entry into the map below moves the vector's storage along with it, so the pointer
  // taken here stays good.
  entry.image = std::make_unique<Fl_RGB_Image>(entry.rgba.data(), image->width, image->height, 4);
  Fl_RGB_Image* result = entry.image.get();
  cache.emplace(image.get(), std::move(entry));
  return result;
}

void PruneImageCache() {
  // A count of 1 means that the cache is the last holder. Pointers that ToolkitImage gave out for
  // such an image end here.
  std::erase_if(Cache(), [](const auto& entry) { return entry.second.source.use_count() == 1; });
}

void ReplayPicture(const gdi::Picture& picture, int x, int y, int w, int h) {
  const auto& ops = picture.Ops();
  if (ops.empty()) return;
  fl_push_clip(x, y, w, h);
  // A focus rectangle is drawn by inverting, so two at the same place take each other away.
  std::vector<bool> focusShown(ops.size(), false);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind != gdi::DrawKind::kFocusRect) continue;
    int count = 0;
    std::size_t last = i;
    for (std::size_t j = 0; j < ops.size(); ++j) {
      if (ops[j].kind == gdi::DrawKind::kFocusRect && ops[j].rect == ops[i].rect) {
        ++count;
        last = j;
      }
    }
    // Only the last of an odd number of equal rectangles is drawn: recorded at 0, 4 and 7, it
    // appears at 7; recorded twice, not at all.
    if (count % 2 == 1 && last == i) focusShown[i] = true;
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const gdi::DrawOp& op = ops[i];
    const gdi::RECT r = gdi::OffsetRect(op.rect, x, y);
    switch (op.kind) {
      case gdi::DrawKind::kFillRect:
        fl_rectf(r.left, r.top, r.Width(), r.Height(), gdi::GetRValue(op.color), gdi::GetGValue(op.color),
                 gdi::GetBValue(op.color));
        break;
      case gdi::DrawKind::kText: {
        const ToolkitFont font = MapFont(op.font);
        fl_font(font.face, font.size);
        if (op.opaque) {
          fl_rectf(r.left, r.top, r.Width(), r.Height(), gdi::GetRValue(op.background), gdi::GetGValue(op.background),
                   gdi::GetBValue(op.background));
        }
        fl_color(ToolkitColor(op.color));
        const std::string text = ToUtf8(op.text);
        // `r` is already moved by x and y, but the baseline is still relative to the picture.
        fl_draw(text.c_str(), static_cast<int>(text.size()), r.left, op.baseline + y);
        break;
      }
      case gdi::DrawKind::kIcon:
      case gdi::DrawKind::kImage:
        if (Fl_RGB_Image* image = ToolkitImage(op.image)) image->draw(r.left, r.top);
        break;
      case gdi::DrawKind::kFocusRect:
        if (focusShown[i]) {
          fl_color(FL_BLACK);
          fl_line_style(FL_DOT);
          fl_rect(r.left, r.top, r.Width(), r.Height());
          // The line style is global, so later lines would come out dotted without this.
          fl_line_style(0);
        }
        break;
      case gdi::DrawKind::kErase:
      case gdi::DrawKind::kPalette: break;
    }
  }
  fl_pop_clip();
}

}  // namespace platform::display::fltk
