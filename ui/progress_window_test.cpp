// The progress window: the bar's length, where it is painted, the question on Cancel, and the pump
// limit of PatchProgressProc.
#include "ui/progress_window.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_objects.h"
#include "platform/user/dialog.h"
#include "platform/user/painting.h"
#include "ui/patch_progress.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

struct Inflate {};  // stands for an engine's request type; PatchProgressProc ignores it

TEST(ProgressBarRectTest, LengthIsTheExactProportionInsideAOnePixelBorder) {
  const gdi::RECT frame{5, 31, 206, 43};  // 201 pixels wide
  struct Case {
    std::uint32_t position, maximum;
    gdi::RECT bar;
  } const cases[] = {
      {50, 100, {6, 32, 104, 42}},                   // half of 201 is 100: left + 1 to left + 99
      {0, 100, {}},                                  // nothing done yet: no bar
      {50, 0, {}},                                   // a maximum of 0 draws nothing
      {1, 1000, {}},                                 // rounds down to length 0: nothing
      {300, 100, {6, 32, 205, 42}},                  // past the maximum: never wider than the frame
      {100, 100, {6, 32, 205, 42}},                  // full
      {0xFFFFFFFF, 0xFFFFFFFF, {6, 32, 205, 42}},    // no overflow of the product
      {0x80000000, 0xFFFFFFFF, {6, 32, 104, 42}},    // 201 * 2^31 / (2^32 - 1) is just over 100.5: 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressBarRect(c.position, c.maximum, frame), c.bar) << c.position << "/" << c.maximum;
  }
}

class ProgressWindowTest : public UiTest {
 protected:
  // The window from the English library, its bar control made 201 pixels wide.
  user::HWND Open(platform::display::ScriptDisplay& display) {
    EXPECT_TRUE(CreateProgressWindow(user::kNoWindow, true)) << display.Failure();
    const user::HWND window = CurrentProgressWindow()->window;
    const user::HWND bar = user::GetDlgItem(window, kProgressBarId);
    const user::Window* b = user::FindWindow(bar);
    user::MoveWindow(bar, b->rect.left, b->rect.top, 201, b->rect.Height(), false);
    frame_ = user::FindWindow(bar)->rect;
    return window;
  }

  // The bar fills that the display list holds for the window, from the `from`-th draw on.
  std::vector<gdi::RECT> Fills(const platform::display::ScriptDisplay& display, user::HWND window) {
    std::vector<gdi::RECT> fills;
    for (const gdi::DrawOp& op : display.DrawsOf(window)) {
      if (op.kind == gdi::DrawKind::kFillRect) {
        EXPECT_EQ(op.color, gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
        fills.push_back(op.rect);
      }
    }
    return fills;
  }

  void PumpAll() {
    user::MSG message;
    while (user::PeekMessage(message, user::kNoWindow, 0, 0, user::PM_REMOVE)) user::DispatchMessage(message);
  }

  gdi::RECT frame_;
};

TEST_F(ProgressWindowTest, TheDialogIsPreparedAsEveryDialogOfTheRuntime) {
  auto& display = Play("dialog 10303 caption=\"Updater QARN\"\n");
  const user::HWND window = Open(display);
  const user::Window* w = user::FindWindow(window);
  EXPECT_TRUE(w->visible);
  EXPECT_TRUE(w->threeD);
  // Centred on the screen (1024 by 768 for the script backend).
  const gdi::RECT r = w->rect;
  EXPECT_EQ(r.left, (1024 - r.Width()) / 2);
  EXPECT_EQ(r.top, (768 - r.Height()) / 2);
  // Every control has the normal-weight copy of the bold template font.
  gdi::LOGFONT font;
  ASSERT_TRUE(gdi::GetObject(user::FindWindow(user::GetDlgItem(window, kProgressTextId))->font, font));
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.FaceName(), "MS Sans Serif");
  const gdi::HFONT made = CurrentProgressWindow()->font;
  DestroyProgressWindow();
  EXPECT_FALSE(gdi::GetObject(made, font));  // deleted with the window
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(ProgressWindowTest, PaintedBarsAreReadFromTheDisplayList) {
  auto& display = Play("dialog 10303\n");
  const user::HWND window = Open(display);
  SetProgressText(kProgressTextId, "Patching File:  C:\\APP\\EDIT.EXE");
  EXPECT_EQ(user::GetDlgItemText(window, kProgressTextId), "Patching File:  C:\\APP\\EDIT.EXE");

  SetProgressPosition(50);
  PumpAll();  // the paint message
  const std::vector<gdi::RECT> half = Fills(display, window);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0], (gdi::RECT{frame_.left + 1, frame_.top + 1, frame_.left + 99, frame_.bottom - 1}));

  SetProgressPosition(1000);  // beyond the maximum: the position is the maximum, the bar full
  EXPECT_EQ(CurrentProgressWindow()->position, 100u);
  PumpAll();
  EXPECT_EQ(Fills(display, window).back(), (gdi::RECT{frame_.left + 1, frame_.top + 1, frame_.right - 1, frame_.bottom - 1}));

  const std::size_t before = Fills(display, window).size();
  SetProgressMaximum(0);  // erased and repainted at once, with no bar
  EXPECT_EQ(Fills(display, window).size(), before);
  EXPECT_EQ(display.DrawsOf(window).back().kind, gdi::DrawKind::kErase);
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(ProgressWindowTest, QuietPositionsRepaintNothingUntilTheBarIsPaintedNow) {
  auto& display = Play("dialog 10303\n");
  const user::HWND window = Open(display);
  const std::size_t drawn = display.DrawsOf(window).size();
  SetProgressPositionQuiet(30);
  EXPECT_EQ(user::WindowToPaint(user::kNoWindow), user::kNoWindow);
  EXPECT_EQ(display.DrawsOf(window).size(), drawn);
  SetProgressPosition(30);  // unchanged: not even invalidated
  EXPECT_EQ(user::WindowToPaint(user::kNoWindow), user::kNoWindow);
  PaintProgressBarNow();
  ASSERT_EQ(Fills(display, window).size(), 1u);
  EXPECT_EQ(Fills(display, window)[0].right, frame_.left + 201 * 30 / 100 - 1);
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(ProgressWindowTest, CancelAnsweredNoChangesNothing) {
  auto& display = Play(
      "dialog 10303\n"
      "click 2 after=2\n"
      "message caption=\"Updater QARN\" text=\"The update process is not complete. Are you sure that you want to "
      "quit?\" icon=exclamation buttons=yesno default=no -> no\n");
  Open(display);
  Inflate request;
  for (std::uint32_t t = 1100; t < 2000 && !display.Finished(); t += 100) {
    SetClock(t);
    EXPECT_EQ(PatchProgressProc(request, 10), 0);
  }
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(CurrentProgressWindow()->cancel, 0);
  SetClock(5000);
  EXPECT_EQ(PatchProgressProc(request, 20), 0);
}

TEST_F(ProgressWindowTest, CancelAnsweredYesStopsAtTheNextPumpingReport) {
  auto& display = Play(
      "dialog 10303\n"
      "click 2 after=3\n"
      "message text~=\"Are you sure\" -> yes\n");
  Open(display);
  Inflate request;
  int answer = 0;
  int pumps = 0;
  for (std::uint32_t t = 1100; t < 3000 && answer == 0; t += 100) {
    SetClock(t);
    answer = PatchProgressProc(request, 10);
    ++pumps;
  }
  EXPECT_NE(answer, 0);
  EXPECT_EQ(display.Finish(), "");
  // The window stays; later reports keep answering the cancel.
  EXPECT_TRUE(user::IsWindow(CurrentProgressWindow()->window));
  SetClock(9000);
  EXPECT_NE(PatchProgressProc(request, 11), 0);
  EXPECT_LE(pumps, 4);
}

TEST_F(ProgressWindowTest, ReportsWithin100MillisecondsPumpOnce) {
  auto& display = Play("dialog 10303\n");
  const user::HWND window = Open(display);
  // Two messages wait; each pumping report handles exactly one.
  user::PostMessage(window, user::WM_NULL);
  user::PostMessage(window, user::WM_NULL);
  Inflate request;
  SetClock(2000);
  EXPECT_EQ(PatchProgressProc(request, 10), 0);
  EXPECT_EQ(user::QueuedMessageCount(), 1u);
  EXPECT_EQ(NextPumpTime(), 2100u);
  SetClock(2100);  // not above the next pump time
  EXPECT_EQ(PatchProgressProc(request, 60), 0);
  EXPECT_EQ(user::QueuedMessageCount(), 1u);
  EXPECT_EQ(CurrentProgressWindow()->position, 60u);  // the position moved all the same
  const std::size_t fills = Fills(display, window).size();
  SetClock(2101);
  EXPECT_EQ(PatchProgressProc(request, 70), 0);
  EXPECT_EQ(user::QueuedMessageCount(), 0u);
  // The bar caught up with the latest position.
  ASSERT_EQ(Fills(display, window).size(), fills + 1);
  EXPECT_EQ(Fills(display, window).back().right, frame_.left + 201 * 70 / 100 - 1);
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(ProgressWindowTest, WithoutAWindowTheRoutineDoesNothing) {
  Inflate request;
  EXPECT_EQ(PatchProgressProc(request, 10), 0);
  EXPECT_EQ(NextPumpTime(), 0u);
  SetProgressPosition(5);  // no window: no effect and no crash
  PaintProgressBarNow();
  EXPECT_EQ(CurrentProgressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, ClosingTheFrameAsksTheSameQuestion) {
  auto& display = Play(
      "dialog 10303\n"
      "close\n"
      "message text~=\"not complete\" -> yes\n");
  Open(display);
  for (int i = 0; i < 10 && !display.Finished(); ++i) PumpProgressWindow();
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(CurrentProgressWindow()->cancel, 1);
}

}  // namespace
}  // namespace ui
