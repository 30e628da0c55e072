// The English library as the build made it: every string and dialog the runtime asks for, with its
// id, text, layout and control kinds; read by our reader and, alike, by wrestool.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/module/dialog_template.h"
#include "platform/module/icon.h"
#include "platform/module/module_registry.h"
#include "tests/support/wrestool_oracle.h"

namespace {

using namespace platform::module;

const std::filesystem::path kEnglish = std::filesystem::path(UQARN_BINARY_DIR) / "lang/english.ulg";

class EnglishLibraryTest : public ::testing::Test {
 protected:
  // The registry is emptied before the load as well as after the test, so modules left by other
  // tests cannot influence the result. The ASSERT keeps the test body from running with a handle
  // that is not a module.
  void SetUp() override {
    Modules().Reset();
    module_ = LoadLibrary(kEnglish);
    ASSERT_TRUE(module_.IsModule()) << LastLoadError();
  }
  void TearDown() override { Modules().Reset(); }
  ModuleHandle module_;
};

TEST_F(EnglishLibraryTest, EveryStringTheRuntimeAsksFor) {
  struct Row {
    std::uint16_t id;
    const char* text;
  };
  const Row rows[] = {
      {1, "The file '%s' was successfully updated."},
      {2, "The update was unsuccessful."},
      {3, ""},  // the title is the executable's, not the library's
      {4, "Save Updated File As"},
      {5, "Would you like to keep a copy of the original file?"},
      {6, "The file '%s' could not be updated."},
      {7, "Select the file you want to update"},
      {8, "The update process is not complete. Are you sure that you want to quit?"},
      {9, "Patching File:  %s"},
      {10, "All Files (*.*)|*.*||"},
      {11, ""},
      {12, ""},
      {13, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"},
  };
  for (const Row& row : rows) {
    // The buffer is left uninitialised, so the comparison also shows that LoadString writes the
    // terminator, even for the empty strings 3, 11 and 12.
    char buffer[256];
    int length = LoadString(module_, row.id, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, row.text) << "string " << row.id;
    // The returned length leaves out the terminator: string 2 must give 28.
    EXPECT_EQ(length, static_cast<int>(std::strlen(row.text)));
  }
}

// The five dialogs share this style, and it is compared whole, without a mask, so one additional
// bit fails the test. kDsSetFont is the bit that says a font follows in the template, which is why
// a font is required below.
constexpr std::uint32_t kDialogStyle = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsSetFont;

TEST_F(EnglishLibraryTest, EveryDialogWithItsCaptionPlaceAndFont) {
  struct Row {
    std::uint16_t id;
    const char* caption;
    std::int16_t x, y, cx, cy;
  };
  // Places and sizes are in dialog units, which scale with the dialog's font, and not in pixels.
  const Row rows[] = {
      {105, "Welcome", 0, 0, 315, 204},          {12029, "Please Read This", 104, 74, 315, 204},
      {12036, "Select a File to Update", 0, 0, 250, 183}, {109, "Find", 32, 24, 180, 63},
      {10303, "Updater QARN", 134, 156, 211, 95},
  };
  for (const Row& row : rows) {
    // This has to be an ASSERT, since the lines after it dereference the result.
    auto dialog = LoadDialogTemplate(module_, row.id);
    ASSERT_TRUE(dialog) << dialog.error();
    EXPECT_EQ(dialog->caption, row.caption);
    EXPECT_EQ(dialog->style, kDialogStyle) << row.id;
    EXPECT_EQ(std::vector<std::int16_t>({dialog->x, dialog->y, dialog->cx, dialog->cy}),
              std::vector<std::int16_t>({row.x, row.y, row.cx, row.cy}))
        << row.id;
    ASSERT_TRUE(dialog->font);
    EXPECT_EQ(dialog->font->pointSize, 8);
    EXPECT_EQ(dialog->font->faceName, "MS Sans Serif");
    EXPECT_FALSE(dialog->menu);
  }
}

// Style bits of the controls.
constexpr std::uint32_t kTab = 0x00010000, kBorder = 0x00800000, kVScroll = 0x00200000;
// The low style bits mean different things in different classes: 0x4 is multi-line for an edit
// control but a black rectangle for a static one, and 0x1 is the default button here but
// notification in a list box. A value is meaningful only beside the class in its row.
constexpr std::uint32_t kDefPush = 0x1, kMultiLine = 0x4, kReadOnly = 0x800;
constexpr std::uint32_t kListBoxKind = 0x1 /* notify */ | 0x20 /* owner-drawn, variable */ | 0x40 /* strings */ |
                                       0x100 /* no integral height */ | kBorder | kVScroll;
// These are values of the static control's type field, not flags to be combined, so they are
// compared under the whole five-bit mask 0x1F.
constexpr std::uint32_t kBlackRect = 0x4, kIcon = 0x3;

TEST_F(EnglishLibraryTest, EveryControlWithItsKindTextAndPlace) {
  struct Row {
    std::uint16_t dialog;
    std::uint16_t id;
    ControlClass cls;
    const char* text;  // nullptr: an ordinal (the icon)
    std::int16_t x, y, cx, cy;
    std::uint32_t kind;  // the class's style bits (the low word) and those window bits that matter
    std::uint32_t mask;  // which bits `kind` speaks for
  };
  // kAll leaves out the top four bits, where the child and visible bits lie that are tested
  // separately, and the group bit 0x00020000. Under it a bit missing from `kind` must be clear:
  // list box 1015 has to give exactly 0x00A10161, and 1016 the same without the tab stop,
  // 0x00A00161. The button and static masks look only at the type, and for buttons at the tab
  // stop.
  constexpr std::uint32_t kButtonMask = 0xF | kTab, kStaticMask = 0x1F, kAll = 0x0FFFFFFF & ~0x00020000u;
  // Within one dialog the rows must stand in the order of the template's items, because they are
  // matched by position. Controls with the id 0xFFFF could not be told apart by id anyway.
  const Row rows[] = {
      {105, 1, ControlClass::kButton, "Continue", 133, 183, 50, 14, kDefPush | kTab, kButtonMask},
      {12029, 1, ControlClass::kButton, "Continue", 255, 183, 50, 14, kDefPush | kTab, kButtonMask},
      {12029, 1006, ControlClass::kEdit, "", 10, 10, 295, 166, kMultiLine | kReadOnly | kBorder | kVScroll, kAll},
      {12029, 1000, ControlClass::kButton, "Save &As...", 201, 183, 50, 14, kTab, kButtonMask},
      {12029, 1001, ControlClass::kButton, "&Print...", 147, 183, 50, 14, kTab, kButtonMask},
      {12036, 1, ControlClass::kButton, "&Update", 193, 162, 50, 14, kDefPush | kTab, kButtonMask},
      {12036, 2, ControlClass::kButton, "Cancel", 139, 162, 50, 14, kTab, kButtonMask},
      {12036, 1015, ControlClass::kListBox, "", 7, 19, 236, 63, kListBoxKind | kTab, kAll},
      {12036, 1016, ControlClass::kListBox, "", 7, 91, 236, 63, kListBoxKind, kAll},
      {12036, 901, ControlClass::kStatic, "", 7, 7, 236, 8, 0, kStaticMask},
      {12036, 1002, ControlClass::kButton, "&Select File...", 7, 162, 50, 14, kTab, kButtonMask},
      {109, 2, ControlClass::kButton, "Cancel", 120, 40, 50, 14, kDefPush | kTab, kButtonMask},
      {109, 0xFFFF, ControlClass::kStatic, "Searching for files that can be updated...", 38, 16, 129, 8, 0,
       kStaticMask},
      {109, 0xFFFF, ControlClass::kStatic, nullptr, 10, 10, 18, 20, kIcon, kStaticMask},
      {10303, 1400, ControlClass::kStatic, "", 5, 5, 200, 9, 0, kStaticMask},
      {10303, 1450, ControlClass::kStatic, "", 5, 15, 200, 9, 0, kStaticMask},
      {10303, 1500, ControlClass::kStatic, "", 5, 31, 200, 12, kBlackRect, kStaticMask},
      {10303, 2, ControlClass::kButton, "Cancel", 80, 48, 50, 14, kTab, kButtonMask},
  };
  std::map<std::uint16_t, std::size_t> next;  // the next item of each dialog, in the table's order
  for (const Row& row : rows) {
    auto dialog = LoadDialogTemplate(module_, row.dialog);
    ASSERT_TRUE(dialog) << dialog.error();
    // A dialog seen for the first time starts at 0, as the map creates a zero entry. The four rows
    // of dialog 12029 thus take items 0 to 3.
    std::size_t index = next[row.dialog]++;
    // Stops the test before the item is indexed if the template has fewer controls than the table.
    ASSERT_LT(index, dialog->items.size()) << row.dialog;
    const DialogItem& item = dialog->items[index];
    SCOPED_TRACE("dialog " + std::to_string(row.dialog) + " control " + std::to_string(row.id));
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.controlClass, row.cls);
    if (row.text) {
      EXPECT_EQ(item.text, row.text);
      EXPECT_FALSE(item.textOrdinal);
    } else {
      EXPECT_EQ(item.textOrdinal, 103);  // the library's icon 103
    }
    EXPECT_EQ(std::vector<std::int16_t>({item.x, item.y, item.cx, item.cy}),
              std::vector<std::int16_t>({row.x, row.y, row.cx, row.cy}));
    EXPECT_EQ(item.style & row.mask, row.kind) << std::hex << item.style;
    // Both bits must be set; the comparison is with their union, so a hidden child control fails.
    EXPECT_EQ(item.style & (kWsChild | kWsVisible), kWsChild | kWsVisible);
  }
  // Nothing else, but for dialog 10303's line of credits: static texts without an id.
  for (std::uint16_t id : {105, 12029, 12036, 109, 10303}) {
    // No check is needed before the dereference: each of these ids has a row above, and a failed
    // load there would have ended the test.
    auto dialog = LoadDialogTemplate(module_, id);
    // `next` now holds the number of rows matched per dialog, so the loop begins at the first
    // control that the table does not list. For dialog 105 that is item 1, and its presence alone
    // is a failure.
    for (std::size_t i = next[id]; i < dialog->items.size(); ++i) {
      EXPECT_EQ(id, 10303) << "unexpected control in dialog " << id;
      EXPECT_EQ(dialog->items[i].id, 0xFFFF);
      EXPECT_EQ(dialog->items[i].controlClass, ControlClass::kStatic);
    }
  }
}

TEST_F(EnglishLibraryTest, IconsAndTheLanguageCode) {
  // Icon 103 is the one that the static control of dialog 109 names by ordinal.
  auto search = LoadIconImage(module_, 103);
  ASSERT_TRUE(search) << search.error();
  EXPECT_EQ(search->width, 32);
  EXPECT_EQ(search->height, 32);
  EXPECT_TRUE(LoadIconImage(module_, 1));  // the library's own icon
  const NeModule* module = Modules().Find(module_);
  const ResourceEntry* language = module->Find(ResourceType::kLanguage, 1);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->length, 16u);
  // The code is stored low byte first: 0x09 and 0x04 give 0x09 | 0x04 << 8 = 0x0409, US English.
  // The shift binds more tightly than the OR, so no parentheses are needed.
  EXPECT_EQ(module->Data(*language)[0] | module->Data(*language)[1] << 8, 0x0409);
}

// Stands outside the fixture because it needs only the path; no module is loaded for it
// beforehand.
TEST(EnglishLibraryOracleTest, WrestoolListsAndExtractsWhatWeRead) {
  tests::ExpectWrestoolAgrees(kEnglish);
}

}  // namespace
