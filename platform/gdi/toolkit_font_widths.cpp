// Font metrics from the table of the toolkit's face; see toolkit_font_widths.h.
#include "platform/gdi/toolkit_font_widths.h"

#include <cmath>

namespace platform::gdi {
namespace {

// A measure taken at the table's size, at `size`.
int Scaled(int pixels, int size) {
  if (size == kToolkitFontSize) return pixels;
  // Adding half the table size rounds to the nearest pixel instead of down: the height 13 at size
  // 12 gives (156 + 5) / 10 = 16.
  return (pixels * size + kToolkitFontSize / 2) / kToolkitFontSize;
}

// As the backend picks the toolkit's bold face.
int TableWidth(const LOGFONT& font, std::string_view ansi) {
  const ToolkitFontWidths& widths = font.lfWeight >= 600 ? kToolkitBoldWidths : kToolkitNormalWidths;
  int width = 0;
  for (const char c : ansi) {
    // A plain char may be signed, so 0xE4 would turn negative; as unsigned it is 228 and reads
    // entry 196. The table ends at 0xFF, so only the lower bound needs a test.
    const auto code = static_cast<unsigned char>(c);
    if (code >= kFirstTableCharacter) width += widths[code - kFirstTableCharacter];
  }
  return width;
}

class Table final : public FontMetrics {
 public:
  TEXTMETRIC Metrics(const LOGFONT& font) override {
    const int size = ToolkitFontSize(font);
    TEXTMETRIC tm;
    tm.tmHeight = Scaled(kToolkitFontHeight, size);
    tm.tmDescent = Scaled(kToolkitFontDescent, size);
    tm.tmAscent = tm.tmHeight - tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - CharacterHeight(font);
    tm.tmAveCharWidth = Scaled(TableWidth(font, "x"), size);
    tm.tmMaxCharWidth = Scaled(TableWidth(font, "W"), size);
    tm.tmWeight = font.lfWeight;
    return tm;
  }

  SIZE Extent(const LOGFONT& font, std::string_view ansi) override {
    const int size = ToolkitFontSize(font);
    // The whole sum is scaled once, so rounding errors do not add up from character to character.
    return {Scaled(TableWidth(font, ansi), size), Scaled(kToolkitFontHeight, size)};
  }
};

}  // namespace

int ToolkitFontSize(const LOGFONT& font) {
  // A character height of 11 gives size 10, the table's own; 13 gives 11.8, so 12.
  const int size = static_cast<int>(std::lround(CharacterHeight(font) * 10.0 / 11.0));
  return size < 6 ? 6 : size;
}

FontMetrics& ToolkitTableFontMetrics() {
  static Table table;
  return table;
}

}  // namespace platform::gdi
