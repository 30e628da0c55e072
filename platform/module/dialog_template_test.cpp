// Win16 dialog templates parsed field by field from bytes written in the test.
#include "platform/module/dialog_template.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace platform::module {
namespace {

// Writes template fields in order, little-endian, so that each test reads as the layout does.
struct Bytes16 {
  std::vector<std::uint8_t> b;
  Bytes16& u8(std::uint8_t v) { return b.push_back(v), *this; }
  Bytes16& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes16& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes16& box(std::initializer_list<std::int16_t> v) {
    for (auto x : v) u16(static_cast<std::uint16_t>(x));
    return *this;
  }
  Bytes16& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return u8(0);
  }
};

constexpr std::uint32_t kModalDialog = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsSetFont;

std::vector<std::uint8_t> FindDialog() {
  return Bytes16()
      .u32(kModalDialog).u8(3).box({32, 24, 180, 63})
      .u8(0)                          // no menu
      .text("")                       // the standard class
      .text("Find")                   // caption
      .u16(8).text("MS Sans Serif")   // font
      // Item 1: a default push button.
      .box({120, 40, 50, 14}).u16(2).u32(kWsChild | kWsVisible | 0x00010001).u8(0x80).text("Cancel").u8(0)
      // Item 2: a static icon whose text is the ordinal of icon 103.
      .box({10, 10, 18, 20}).u16(0xFFFF).u32(kWsChild | kWsVisible | 3).u8(0x82).u8(0xFF).u16(103).u8(0)
      // Item 3: a control of a named class, with two extra bytes.
      .box({-5, 0, 1, 1}).u16(7).u32(kWsChild).text("MyClass").text("x").u8(2).u8(0xAB).u8(0xCD)
      .b;
}

TEST(DialogTemplateTest, ReadsEveryField) {
  auto bytes = FindDialog();
  bytes.resize(bytes.size() + 9, 0);  // padding, as a module returns it
  auto dialog = ParseDialogTemplate(bytes);
  ASSERT_TRUE(dialog) << dialog.error();
  EXPECT_EQ(dialog->style, kModalDialog);
  EXPECT_EQ(dialog->x, 32);
  EXPECT_EQ(dialog->cy, 63);
  EXPECT_FALSE(dialog->menu);
  EXPECT_EQ(dialog->className, "");
  EXPECT_EQ(dialog->caption, "Find");
  ASSERT_TRUE(dialog->font);
  EXPECT_EQ(dialog->font->pointSize, 8);
  EXPECT_EQ(dialog->font->faceName, "MS Sans Serif");
  ASSERT_EQ(dialog->items.size(), 3u);

  const DialogItem& button = dialog->items[0];
  EXPECT_EQ(button.controlClass, ControlClass::kButton);
  EXPECT_EQ(button.id, 2);
  EXPECT_EQ(button.text, "Cancel");
  EXPECT_EQ(button.x, 120);
  EXPECT_EQ(button.cx, 50);

  const DialogItem& icon = dialog->items[1];
  EXPECT_EQ(icon.controlClass, ControlClass::kStatic);
  EXPECT_EQ(icon.id, 0xFFFF);
  EXPECT_EQ(icon.textOrdinal, 103);
  EXPECT_EQ(icon.text, "");

  const DialogItem& named = dialog->items[2];
  EXPECT_EQ(named.controlClass, ControlClass::kNamed);
  EXPECT_EQ(named.className, "MyClass");
  EXPECT_EQ(named.text, "x");
  EXPECT_EQ(named.x, -5);
  EXPECT_EQ(named.extra, (std::vector<std::uint8_t>{0xAB, 0xCD}));
}

TEST(DialogTemplateTest, MenuByOrdinalOrNameAndNoFontWithoutTheFontStyle) {
  auto byOrdinal = Bytes16().u32(kWsPopup).u8(0).box({0, 0, 10, 10}).u8(0xFF).u16(7).text("").text("T").b;
  auto dialog = ParseDialogTemplate(byOrdinal);
  ASSERT_TRUE(dialog) << dialog.error();
  ASSERT_TRUE(dialog->menu);
  EXPECT_EQ(dialog->menu->number(), 7);
  EXPECT_FALSE(dialog->font);
  EXPECT_EQ(dialog->caption, "T");

  auto byName = Bytes16().u32(kWsPopup).u8(0).box({0, 0, 10, 10}).text("MainMenu").text("Frame").text("").b;
  dialog = ParseDialogTemplate(byName);
  ASSERT_TRUE(dialog) << dialog.error();
  EXPECT_EQ(dialog->menu->name(), "MAINMENU");
  EXPECT_EQ(dialog->className, "Frame");
}

TEST(DialogTemplateTest, RefusesCutShortTemplatesAndUnknownClasses) {
  auto bytes = FindDialog();
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(ParseDialogTemplate(std::span(bytes).first(size))) << "cut to " << size;
  }
  // More items than the bytes hold.
  auto tooMany = bytes;
  tooMany[4] = 4;
  EXPECT_FALSE(ParseDialogTemplate(tooMany));
  // Class bytes above 0x85 name no class.
  auto unknown = Bytes16().u32(0).u8(1).box({0, 0, 1, 1}).u8(0).text("").text("")
                     .box({0, 0, 1, 1}).u16(1).u32(0).u8(0x86).text("").u8(0).b;
  auto dialog = ParseDialogTemplate(unknown);
  ASSERT_FALSE(dialog);
  EXPECT_NE(dialog.error().find("unknown class byte 134"), std::string::npos) << dialog.error();
}

}  // namespace
}  // namespace platform::module
