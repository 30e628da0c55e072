// The search window: its pump drops every message of other windows for good, and a close request
// acts as Cancel.
#include "ui/search_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/user/dialog.h"
#include "platform/user/painting.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

// What the stand-in for the select-file dialog received.
std::vector<user::WPARAM> gCommands;
int gPaints = 0;

bool OwnerProc(user::HWND dialog, user::UINT message, user::WPARAM wParam, user::LPARAM lParam) {
  switch (message) {
    case user::WM_INITDIALOG: return true;
    case user::WM_COMMAND: gCommands.push_back(wParam); return true;
    case user::WM_PAINT: {
      ++gPaints;
      user::PAINTSTRUCT paint;
      user::BeginPaint(dialog, paint);
      user::EndPaint(dialog, paint);
      return true;
    }
    case user::WM_MEASUREITEM: reinterpret_cast<user::MEASUREITEMSTRUCT*>(lParam)->itemHeight = 17; return true;
    default: return false;
  }
}

class SearchWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    gCommands.clear();
    gPaints = 0;
  }

  // Pumps as the disk search does, between entries, until the person cancels.
  int Search(int entries) {
    int examined = 0;
    while (examined < entries && PumpSearchWindow()) ++examined;
    return examined;
  }
};

TEST_F(SearchWindowTest, ClicksOnOtherWindowsAreDroppedAndNeverDeliveredLater) {
  auto& display = Play(
      "dialog 12036\n"
      "dialog 109 caption=\"Find\"\n"
      "click 1 in=12036\n"            // Update in the select-file dialog, during the search
      "click 2 in=12036\n"
      "click 2 in=109 after=3\n");    // then Cancel in the search window
  const user::HWND owner = user::CreateDialogParam(language_, 12036, user::kNoWindow, OwnerProc, 0);
  ASSERT_NE(owner, user::kNoWindow) << display.Failure();
  user::ShowWindow(owner, user::SW_SHOW);
  ASSERT_TRUE(CreateSearchWindow(owner, true));
  const user::HWND search = CurrentSearchWindow().window;
  EXPECT_TRUE(user::IsWindowVisible(search));
  EXPECT_EQ(user::GetParent(search), owner);

  EXPECT_LT(Search(1000), 1000);  // the walk ended at Cancel
  EXPECT_EQ(CurrentSearchWindow().cancel, 1);
  EXPECT_TRUE(user::IsWindow(search));  // the window stays until the search destroys it
  EXPECT_GT(gPaints, 0);                // paint messages of other windows are still handled
  DestroySearchWindow();
  EXPECT_EQ(CurrentSearchWindow().window, user::kNoWindow);
  EXPECT_EQ(CurrentSearchWindow().cancel, 1);  // kept for the search to read

  user::MSG message;
  while (user::PeekMessage(message, user::kNoWindow, 0, 0, user::PM_REMOVE)) user::DispatchMessage(message);
  EXPECT_TRUE(gCommands.empty());
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(SearchWindowTest, ClosingTheWindowActsAsCancel) {
  auto& display = Play(
      "dialog 109\n"
      "close after=2\n");
  ASSERT_TRUE(CreateSearchWindow(user::kNoWindow, true));
  EXPECT_LT(Search(1000), 1000);
  EXPECT_EQ(CurrentSearchWindow().cancel, 1);
  EXPECT_EQ(display.Finish(), "");
  // The next search starts with the flag cleared.
  DestroySearchWindow();
  Play("dialog 109\n");
  ASSERT_TRUE(CreateSearchWindow(user::kNoWindow, false));
  EXPECT_FALSE(user::IsWindowVisible(CurrentSearchWindow().window));
  EXPECT_EQ(Search(50), 50);
}

TEST_F(SearchWindowTest, TheWindowIsPreparedAndCleanedUpAsEveryDialog) {
  auto& display = Play("dialog 12036\ndialog 109\n");
  const user::HWND owner = user::CreateDialogParam(language_, 12036, user::kNoWindow, OwnerProc, 0);
  ASSERT_TRUE(CreateSearchWindow(owner, true));
  const user::HWND search = CurrentSearchWindow().window;
  // Centred over its owner.
  user::RECT own, around;
  user::GetWindowRect(search, own);
  user::GetWindowRect(owner, around);
  EXPECT_EQ(own.left - around.left, (around.Width() - own.Width()) / 2);
  EXPECT_EQ(own.top - around.top, (around.Height() - own.Height()) / 2);
  // The static text at normal weight; the icon 103 of the library at its own size.
  const user::Window* w = user::FindWindow(search);
  bool sawIcon = false;
  for (user::HWND child : w->children) {
    const user::Window* c = user::FindWindow(child);
    gdi::LOGFONT font;
    ASSERT_TRUE(gdi::GetObject(c->font, font));
    EXPECT_EQ(font.lfWeight, 400);
    if (c->icon != gdi::HICON{}) {
      sawIcon = true;
      EXPECT_EQ(c->rect.Width(), 32);
    }
  }
  EXPECT_TRUE(sawIcon);
  const gdi::HFONT made = CurrentSearchWindow().font;
  DestroySearchWindow();
  gdi::LOGFONT font;
  EXPECT_FALSE(gdi::GetObject(made, font));
  EXPECT_EQ(display.Finish(), "");
}

}  // namespace
}  // namespace ui
