// Texts measured against their controls with the window system's font metrics: a translation that
// overflows is named with the control and the widths; texts that fit, wrap into their lines or are
// no texts at all stay quiet.
#include "tools/rc/text_fit.h"

#include <gtest/gtest.h>

#include "tools/rc/compiler.h"

namespace tools::rc {
namespace {

std::vector<std::string> Warnings(const std::string& controls) {
  // UTF-8, as a translator's editor writes it.
  const std::string script = "12036 DIALOG 0, 0, 250, 183\nFONT 8, \"MS Sans Serif\"\nBEGIN\n" + controls + "\nEND\n";
  auto module = CompileScriptText(script, "deutsch.rc", ".");
  EXPECT_TRUE(module) << module.error();
  return module ? FindTextsThatDoNotFit(*module) : std::vector<std::string>{};
}

TEST(TextFit, NamesTheControlAndTheWidthsOfATextThatOverflows) {
  // At 8-point "MS Sans Serif" a 50-unit button is 88 pixels wide in the toolkit's face, whose
  // base units are 7 by 13.
  const auto warnings = Warnings("    PUSHBUTTON \"Datei &ausw\xC3\xA4hlen...\", 1002, 7, 162, 50, 14");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "dialog 12036, push button 1002 \"Datei &ausw\xC3\xA4hlen...\": the text is 91 pixels wide at 8-point "
            "\"MS Sans Serif\", the control has room for 82 (it is 88 wide)");
}

TEST(TextFit, TheEnglishLibraryFitsItsOwnControls) {
  auto module = CompileScriptFile(UQARN_SOURCE_DIR "/lang/english.rc", {});
  ASSERT_TRUE(module) << module.error();
  const auto warnings = FindTextsThatDoNotFit(*module);
  EXPECT_TRUE(warnings.empty()) << warnings.size() << " warnings, the first: " << warnings[0];
}

TEST(TextFit, TextsThatFitTheirControlsAreQuiet) {
  struct Case {
    const char* control;
    bool warned;
  };
  const Case cases[] = {
      // Room for 82 pixels.
      {"PUSHBUTTON \"&Abbrechen\", 2, 139, 162, 50, 14", false},  // 53 pixels: '&' is not drawn
      // "&&" draws one '&': 76 pixels, not 84.
      {"PUSHBUTTON \"Aktualisieren &&\", 2, 139, 162, 50, 14", false},
      {"PUSHBUTTON \"Aktualisierungen &&\", 2, 139, 162, 50, 14", true},  // 94
      // Two lines of 13 pixels: the words wrap into them, or they do not.
      {"LTEXT \"W\xC3\xA4hlen Sie die Kopie des Programms aus\", -1, 7, 7, 100, 16", false},
      {"LTEXT \"W\xC3\xA4hlen Sie die Kopie des Programms aus, die Sie aktualisieren wollen\", -1, 7, 7, 100, 16", true},
      // One line: it does not wrap; a word longer than the control overflows wherever it stands.
      {"LTEXT \"Nach Dateien suchen, die aktualisiert werden k\xC3\xB6nnen...\", -1, 38, 16, 129, 8", true},
      {"LTEXT \"Aktualisierungsdateiensuchvorgangs\", -1, 7, 7, 100, 16", true},
      {"CONTROL \"&&&&&&&&&&&&&&&&&&&&&&&&&&\", -1, \"Static\", SS_NOPREFIX, 7, 7, 100, 8", true},
      // Texts that are no captions: the edit control's and the icon's.
      {"EDITTEXT 1006, 10, 10, 20, 12", false},
      {"CONTROL \"Auswahl\", 1, \"Button\", 0x0B, 7, 7, 10, 8", false},  // owner-drawn
  };
  for (const Case& c : cases) {
    const auto warnings = Warnings(std::string("    ") + c.control);
    EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.control << (warnings.empty() ? "" : "\n" + warnings[0]);
  }
}

}  // namespace
}  // namespace tools::rc
