// The texts of the language library and the small operations on them (shell/language_texts.h),
// tested here, beside the dialogs that use them, where the English library and the resource
// compiler are at hand.
#include "shell/language_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

namespace user = platform::user;

// The strings of a filter list, up to and without the empty string that ends it.
std::vector<std::string> Pairs(const char* list, std::size_t size) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < size && list[at] != '\0') {
    out.emplace_back(list + at);
    at += out.back().size() + 1;
  }
  return out;
}

class LanguageTextsTest : public UiTest {};

TEST_F(LanguageTextsTest, TheTitleIsReadOnceFromTheProgramItself) {
  RegisterProgramResources("Updater QARN");
  shell::Language().module = {};  // before the language library is loaded
  EXPECT_STREQ(shell::GetAppTitle(), "Updater QARN");
  shell::Language().module = language_;
  EXPECT_STREQ(shell::GetAppTitle(), "Updater QARN");
  // Other strings in the executable now: the title is not read again.
  RegisterProgramResources("Another Title", /*forget=*/false);
  EXPECT_STREQ(shell::GetAppTitle(), "Updater QARN");
}

TEST_F(LanguageTextsTest, FilterTextsBecomePairsOfStrings) {
  char buffer[256];
  ASSERT_TRUE(shell::LoadFilterText(13, buffer));
  EXPECT_EQ(Pairs(buffer, sizeof buffer),
            (std::vector<std::string>{"Text Files (*.txt)", "*.txt", "All Files (*.*)", "*.*"}));
  ASSERT_TRUE(shell::LoadFilterText(10, buffer));
  EXPECT_EQ(Pairs(buffer, sizeof buffer), (std::vector<std::string>{"All Files (*.*)", "*.*"}));

  // String 13 has 46 characters: a buffer of 46 bytes has no room for its NUL.
  const std::string text13 = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
  ASSERT_EQ(text13.size(), 46u);
  std::vector<char> exact(46, 'x');
  EXPECT_FALSE(shell::LoadFilterText(13, exact));
  EXPECT_EQ(exact[0], '\0');
  EXPECT_EQ(exact[1], '\0');
  std::vector<char> enough(47, 'x');
  EXPECT_TRUE(shell::LoadFilterText(13, enough));
  // A string the library lacks gives an empty list.
  EXPECT_FALSE(shell::LoadFilterText(11, buffer));
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(LanguageTextsTest, DiagnosticsHaveTheirCaptionAndOneButton) {
  auto& display = Play(
      "message caption=\"DebugStr\" text=\"Bad record\" icon=none buttons=ok -> ok\n"
      "message caption=\"Updater QARN: UnpackOtherFiles()\" buttons=ok -> ok\n");
  EXPECT_EQ(shell::ShowDiagnostic("Bad record"), user::IDOK);
  EXPECT_EQ(shell::ShowDiagnostic("Write failed", "Updater QARN: UnpackOtherFiles()"), user::IDOK);
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(LanguageTextsTest, CenteringTruncatesTowardZero) {
  const auto make = [](user::HWND parent, user::RECT rect) {
    user::WindowSpec spec;
    spec.windowClass = user::WindowClass::kDialog;
    spec.parent = parent;
    spec.style = user::WS_POPUP | user::WS_CAPTION;
    spec.rect = rect;
    return user::CreateWindowFromSpec(spec);
  };
  struct Case {
    user::RECT parent, window;
    int x, y;
  } const cases[] = {
      {{100, 100, 300, 250}, {0, 0, 100, 50}, 150, 150},    // smaller: in the middle
      {{100, 100, 200, 150}, {0, 0, 151, 81}, 75, 85},      // larger: -25.5 and -15.5 truncate to -25, -15
      {{-40, -30, 20, 10}, {0, 0, 11, 11}, -16, -16},       // negative coordinates
  };
  for (const Case& c : cases) {
    const user::HWND parent = make(user::kNoWindow, c.parent);
    const user::HWND window = make(parent, c.window);
    shell::CenterWindow(window);
    user::RECT r;
    user::GetWindowRect(window, r);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.Width(), c.window.Width());
    EXPECT_EQ(r.Height(), c.window.Height());
    user::DestroyWindow(parent);
  }
  // Without a parent: the screen (1024 by 768 without a display).
  const user::HWND alone = make(user::kNoWindow, {0, 0, 25, 25});
  shell::CenterWindow(alone);
  user::RECT r;
  user::GetWindowRect(alone, r);
  EXPECT_EQ(r.left, 499);
  EXPECT_EQ(r.top, 371);
}

}  // namespace
}  // namespace ui
