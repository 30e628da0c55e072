// What the renderer makes of a dialog's own painting: a fill in eighths of a cell that stays inside
// the frame drawn around it (the progress bar), with colours or, without them, in characters alone.
#include <gtest/gtest.h>

#include "platform/display/tty/tty_render.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/display_backend.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::display::tty {
namespace {

using namespace platform::user;

class TtyRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallDisplay(nullptr); }
  void TearDown() override { ResetWindows(); }

  // A dialog of 10 by 2 cells (6 by 13 pixels a cell) holding a black rectangle over its first row,
  // cells 1 to 8 (pixels 6 to 54), and a fill painted by the dialog from pixel 7 to `right` over
  // that row; the row's cells as drawn.
  std::string RowWithFill(int right, int colors) {
    const HWND dialog = CreateWindowFromSpec({WindowClass::kDialog, kNoWindow, WS_POPUP, 0, "", {0, 0, 60, 26}});
    WindowFromHandle(dialog)->baseUnitX = 6;
    WindowFromHandle(dialog)->baseUnitY = 13;
    CreateWindowFromSpec({WindowClass::kStatic, dialog, WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 1, "", {6, 0, 54, 13}});
    ShowWindow(dialog, SW_SHOW);
    const gdi::HDC dc = GetDC(dialog);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(0, 0, 128));
    gdi::FillRect(dc, {7, 1, right, 12}, brush);
    gdi::DeleteObject(brush);
    ReleaseDC(dialog, dc);
    RenderOptions options;
    options.colors = colors;
    Renderer renderer(options);
    Canvas canvas(4, 12);  // the dialog with its frame, exactly
    EXPECT_TRUE(renderer.Draw(canvas));
    DestroyWindow(dialog);
    std::u32string row;
    for (int col = 1; col <= 10; ++col) row += canvas.At(1, col).ch;
    return ToUtf8(row);
  }
};

TEST_F(TtyRenderTest, AFillTakesEighthsOfACellAndNeverPassesTheEdgeItRoundsTo) {
  struct Case {
    int right;
    const char* row;
  } const cases[] = {
      {7, " ░░░░░░░░ "},   // nothing filled yet
      {15, " █▌░░░░░░ "},   // to 2.5 cells: a cell and a half, in eighths
      {14, " █░░░░░░░ "},   // to 2.33 cells, which round to 2: no part past them
      {53, " ███████▊ "},   // to 8.83 cells: the last eighths inside the frame's last cell
      {54, " ████████ "},   // to 9 cells, the frame's edge: full
  };
  for (const Case& c : cases) EXPECT_EQ(RowWithFill(c.right, 256), c.row) << c.right;
}

TEST_F(TtyRenderTest, WithoutColoursTheFrameIsShadedAndTheFillIsBlocks) {
  EXPECT_EQ(RowWithFill(31, 0), " ████░░░░ ");
}

}  // namespace
}  // namespace platform::display::tty
