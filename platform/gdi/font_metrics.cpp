// The fixed font model and the measurer in force.
#include "platform/gdi/font_metrics.h"

namespace platform::gdi {
namespace {

class Model final : public FontMetrics {
 public:
  TEXTMETRIC Metrics(const LOGFONT& font) override {
    const int em = CharacterHeight(font);
    TEXTMETRIC tm;
    // Adding 5 before dividing by 11 rounds to the nearest pixel. For an em of 11 the height is
    // 148 / 11 = 13 and the descent 27 / 11 = 2. The ascent is what remains, 11, so the two always
    // add up to the height.
    tm.tmHeight = (em * 13 + 5) / 11;
    tm.tmDescent = (em * 2 + 5) / 11;
    tm.tmAscent = tm.tmHeight - tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - em;
    tm.tmAveCharWidth = CharWidth(em);
    tm.tmMaxCharWidth = 2 * tm.tmAveCharWidth;
    tm.tmWeight = font.lfWeight;
    return tm;
  }

  SIZE Extent(const LOGFONT& font, std::string_view ansi) override {
    const int em = CharacterHeight(font);
    // Uses the same formulas as Metrics, which must change together with it. Each byte counts as
    // one character, and an empty string still has a line's height.
    return {static_cast<int>(ansi.size()) * CharWidth(em), (em * 13 + 5) / 11};
  }

 private:
  static int CharWidth(int em) { return (em * 6 + 5) / 11; }
};

FontMetrics* gInstalled = nullptr;

}  // namespace

int CharacterHeight(const LOGFONT& font) {
  if (font.lfHeight < 0) return -font.lfHeight;
  // Undoes the 13 to 11 ratio of the model with rounding: a cell of 13 gives 149 / 13 = 11.
  if (font.lfHeight > 0) return (font.lfHeight * 11 + 6) / 13;  // a cell height: take off the leading
  return 11;
}

FontMetrics& ModelFontMetrics() {
  static Model model;
  return model;
}

FontMetrics& CurrentFontMetrics() { return gInstalled ? *gInstalled : ModelFontMetrics(); }

void InstallFontMetrics(FontMetrics* metrics) { gInstalled = metrics; }

}  // namespace platform::gdi
