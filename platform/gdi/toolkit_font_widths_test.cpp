// The table of the toolkit's face against the toolkit itself, on a real X display (an Xvfb of our
// own): every character's width in both weights, the line height and descent, and whole texts,
// which the toolkit measures as the sums of their characters. A mismatch prints the table as the
// toolkit measures it, to put in toolkit_font_widths.h.
#include "platform/gdi/toolkit_font_widths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/display/fltk/fltk_display.h"
#include "platform/user/display_backend.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb_display.h"

namespace platform::gdi {
namespace {

LOGFONT DialogFont(int weight) {
  LOGFONT font;
  font.lfHeight = -11;  // 8 points
  font.lfWeight = static_cast<std::int16_t>(weight);
  font.SetFaceName("MS Sans Serif");
  return font;
}

// The table as the toolkit measures it, in the header's form.
std::string MeasuredTable(FontMetrics& toolkit, const LOGFONT& font) {
  std::string table = "{";
  for (int code = kFirstTableCharacter; code <= 0xFF; ++code) {
    const char c = static_cast<char>(code);
    table += std::to_string(toolkit.Extent(font, std::string_view(&c, 1)).cx);
    table += code == 0xFF ? "}" : (code - kFirstTableCharacter) % 16 == 15 ? ",\n" : ", ";
  }
  return table;
}

class ToolkitFontWidthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::tests::Runnable("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    ASSERT_TRUE(::tests::XvfbDisplay::Ensure());
    // The toolkit first: the server ends when its last client goes.
    previous_ = user::InstallDisplay(display::fltk::MakeFltkDisplay());
    ASSERT_TRUE(display::fltk::DisplayReachable());
  }
  void TearDown() override {
    if (previous_) user::InstallDisplay(std::move(previous_));
  }

  std::unique_ptr<user::DisplayBackend> previous_;
};

TEST_F(ToolkitFontWidthsTest, EveryEntryIsWhatTheToolkitMeasures) {
  FontMetrics& toolkit = CurrentFontMetrics();
  for (const int weight : {FW_NORMAL, FW_BOLD}) {
    const LOGFONT font = DialogFont(weight);
    const ToolkitFontWidths& table = weight == FW_BOLD ? kToolkitBoldWidths : kToolkitNormalWidths;
    int wrong = 0;
    for (int code = kFirstTableCharacter; code <= 0xFF; ++code) {
      const char c = static_cast<char>(code);
      const int measured = toolkit.Extent(font, std::string_view(&c, 1)).cx;
      if (measured != table[code - kFirstTableCharacter]) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "weight " << weight << ", as the toolkit measures it:\n" << MeasuredTable(toolkit, font);
    const TEXTMETRIC shown = toolkit.Metrics(font);
    EXPECT_EQ(shown.tmHeight, kToolkitFontHeight);
    EXPECT_EQ(shown.tmDescent, kToolkitFontDescent);
  }
}

TEST_F(ToolkitFontWidthsTest, TextsMeasureAsTheToolkitMeasuresThem) {
  FontMetrics& toolkit = CurrentFontMetrics();
  FontMetrics& table = ToolkitTableFontMetrics();
  const char* texts[] = {
      "Searching for files that can be updated...",
      "&Select File...",
      "Datei ausw\xE4hlen...",  // ANSI, as the tables hold it
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
      "AV To Wa ff fi \xC6\xE6 \x80 \x93\x94",
  };
  for (const int weight : {FW_NORMAL, FW_BOLD}) {
    const LOGFONT font = DialogFont(weight);
    for (const char* text : texts) {
      EXPECT_EQ(table.Extent(font, text).cx, toolkit.Extent(font, text).cx) << weight << " " << text;
    }
    const TEXTMETRIC fromTable = table.Metrics(font);
    const TEXTMETRIC shown = toolkit.Metrics(font);
    EXPECT_EQ(fromTable.tmHeight, shown.tmHeight);
    EXPECT_EQ(fromTable.tmAscent, shown.tmAscent);
    EXPECT_EQ(fromTable.tmAveCharWidth, shown.tmAveCharWidth);
    EXPECT_EQ(fromTable.tmMaxCharWidth, shown.tmMaxCharWidth);
  }
}

}  // namespace
}  // namespace platform::gdi
