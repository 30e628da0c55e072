// The splash screen: the layout around the picture, where the picture is painted, and how the
// dialog ends, through the script backend and its display list.
#include "ui/splash_screen.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_objects.h"
#include "platform/user/dialog.h"
#include "platform/user/painting.h"
#include "tests/support/bmp_test_writer.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

using tests::BmpWriter;

namespace user = platform::user;
namespace gdi = platform::gdi;

// The frame is the window less the client, 6 by 21, and stays constant as the window grows. Each
// side becomes the larger of the template's size and the picture plus frame plus 8 or 56, so a 467
// wide picture gives 467 + 6 + 8 = 481. The button is centred on the window's width, not the
// client's, and sits (48 - 23) / 2 = 12 below the top of the band.
TEST(SplashLayoutTest, TheWindowGrowsToThePictureAndTheButtonMovesIntoTheBand) {
  // A dialog of 480 x 357 pixels with a client area of 474 x 336 (frame 6 across, 21 down), and a
  // Continue button of 75 x 23.
  const gdi::SIZE window{480, 357}, client{474, 336}, button{75, 23};
  // The cases step over the limits by one pixel: 466 + 14 is exactly the template's 480, while a
  // height of 281 + 21 + 56 = 358 is one more than its 357. The extra row moves the band, and the
  // button with it, from 300 to 301.
  struct Case {
    const char* what;
    gdi::SIZE picture;
    gdi::SIZE size;
    gdi::POINT at;
  } const cases[] = {
      // 640 + 6 + 8 by 480 + 21 + 56; new client height 536; the band is 488 to 536.
      {"640 by 480", {640, 480}, {654, 557}, {(654 - 75) / 2, 488 + 12}},
      {"smaller than the template: the size stays", {100, 50}, {480, 357}, {(480 - 75) / 2, 288 + 12}},
      {"as wide as the client less 8: the width stays", {466, 50}, {480, 357}, {202, 300}},
      {"one pixel wider: it grows by one", {467, 50}, {481, 357}, {203, 300}},
      {"one pixel taller than the room above the band", {10, 281}, {480, 358}, {202, 301}},
      {"a negative height (a top-down picture) changes nothing", {10, -480}, {480, 357}, {202, 300}},
  };
  for (const Case& c : cases) {
    const SplashLayout layout = LayOutSplash(c.picture, window, client, button);
    EXPECT_EQ(layout.window, c.size) << c.what;
    EXPECT_EQ(layout.button, c.at) << c.what;
  }
  // Halvings truncate toward zero: an odd button height puts the odd pixel below it.
  EXPECT_EQ(LayOutSplash({10, 10}, window, client, {74, 24}).button, (gdi::POINT{203, 300}));
  // A button 25 high leaves 48 - 25 = 23 pixels in the band, and 23 / 2 gives 11, so the top is
  // 288 + 11 = 299.
  EXPECT_EQ(LayOutSplash({10, 10}, window, client, {75, 25}).button, (gdi::POINT{202, 299}));
}

// The band's 48 pixels come off the client height before the vertical halving. An oversized
// picture gets a negative corner, so it spills over both sides; -7 / 2 must give -3, where
// rounding down would give -4.
TEST(SplashLayoutTest, ThePictureIsCentredAboveTheBand) {
  struct Case {
    gdi::RECT client;
    gdi::SIZE picture;
    gdi::POINT at;
  } const cases[] = {
      {{0, 0, 648, 536}, {640, 480}, {4, 4}},            // the layout's margins: 4 left, right and top
      {{0, 0, 474, 336}, {100, 50}, {187, 119}},         // (474 - 100) / 2, (288 - 50) / 2
      {{0, 0, 474, 336}, {481, 300}, {-3, -6}},          // wider and taller: -3.5 and -6 truncate toward 0
      {{0, 0, 474, 336}, {101, 51}, {186, 118}},         // 373 / 2 and 237 / 2
  };
  for (const Case& c : cases) EXPECT_EQ(SplashPicturePosition(c.client, c.picture), c.at);
}

class SplashScreenTest : public UiTest {
 protected:
  // Tests open the same file as C:\SPLASH.BMP. The string is built from an iterator range because
  // the picture holds zero bytes, at which a C string would end.
  void WritePicture(const BmpWriter& writer) {
    const auto bytes = writer.Bytes();
    machine_.Write("SPLASH.BMP", std::string(bytes.begin(), bytes.end()));
  }

  // The dialog made (hidden) with the procedure, as DialogBoxParam makes it.
  user::HWND Make(const char* path) {
    // The path travels as a bare pointer in the dialog's parameter, so it must stay valid during
    // the call; the string literals passed here do. The caller destroys the returned dialog.
    return user::CreateDialogParam(shell::Language().module, kSplashDialogId, user::kNoWindow, SplashDialogProc,
                                   reinterpret_cast<user::LPARAM>(path));
  }

  static gdi::SIZE Size(const gdi::RECT& r) { return {r.Width(), r.Height()}; }
};

// The template's own size and button, from a dialog without a picture.
struct TemplateLayout {
  // The difference between the two is the frame, which the expected sizes below are computed from.
  gdi::SIZE window, client;
  gdi::RECT button;
};

TEST_F(SplashScreenTest, TheDialogSizesItselfToThePictureAndPaintsItCentred) {
  // One dialog line for each dialog made: the first for the measurement without a picture, the
  // other three for the cases.
  auto& display = Play("dialog 105 caption=\"Welcome\"\ndialog 105\ndialog 105\ndialog 105\n");
  TemplateLayout t;
  {
    // A missing file leaves the template's size alone, so this dialog supplies the baseline
    // without fixed pixel numbers in the test.
    const user::HWND empty = Make("C:\\MISSING.BMP");
    ASSERT_NE(empty, user::kNoWindow);
    const user::Window* w = user::FindWindow(empty);
    gdi::RECT client;
    user::GetClientRect(empty, client);
    // Everything needed is copied out here, before the window that w points to is destroyed.
    t = {Size(w->rect), Size(client), user::FindWindow(user::GetDlgItem(empty, 1))->rect};
    user::DestroyWindow(empty);
  }
  // Picture rows are padded to four bytes: 33 pixels at 4 bits take 17 bytes, stored as 20, and 60
  // pixels at 24 bits take exactly 180. Colour entries take 4 bytes each, but 3 with the core
  // header, hence tables of 1024 and 48 bytes for 256 and 16 colours.
  struct Case {
    const char* what;
    BmpWriter picture;
    int paletteSize;  // of the drawing; 0 for none
  } const cases[] = {
      {"640 by 480, 8 bits, colours used 0", {.width = 640, .height = 480, .bitCount = 8, .table = std::vector<std::uint8_t>(1024, 0x20),
        .bits = std::vector<std::uint8_t>(640 * 480, 3)}, 256},
      {"smaller than the template, 24 bits", {.width = 60, .height = 40, .bitCount = 24, .bits = std::vector<std::uint8_t>(180 * 40, 9)}, 0},
      {"the older core header, 4 bits", {.headerSize = 12, .width = 33, .height = 21, .bitCount = 4, .table = std::vector<std::uint8_t>(48, 0x40),
        .bits = std::vector<std::uint8_t>(20 * 21, 0x12)}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePicture(c.picture);
    const user::HWND dialog = Make("C:\\SPLASH.BMP");
    ASSERT_NE(dialog, user::kNoWindow);
    // Without a loaded picture the dialog keeps the template's size, and the checks below would
    // fail for a misleading reason.
    ASSERT_TRUE(CurrentSplash().picture);
    const user::Window* w = user::FindWindow(dialog);
    const gdi::SIZE picture{c.picture.width, c.picture.height};
    const SplashLayout layout = LayOutSplash(picture, t.window, t.client, Size(t.button));
    EXPECT_EQ(Size(w->rect), layout.window);
    // The same size worked out a second time without LayOutSplash, so that an error shared by the
    // dialog and that function still shows.
    EXPECT_EQ(Size(w->rect), (gdi::SIZE{std::max(picture.cx + t.window.cx - t.client.cx + 8, t.window.cx),
                                         std::max(picture.cy + t.window.cy - t.client.cy + 56, t.window.cy)}));
    // Centred on the 1024 by 768 screen of the script backend.
    EXPECT_EQ(w->rect.left, (1024 - w->rect.Width()) / 2);
    EXPECT_EQ(w->rect.top, (768 - w->rect.Height()) / 2);
    EXPECT_TRUE(w->threeD);
    // The button is only moved: its width and height must still be those measured from the
    // template.
    const gdi::RECT button = user::FindWindow(user::GetDlgItem(dialog, 1))->rect;
    EXPECT_EQ(button, (gdi::RECT{layout.button.x, layout.button.y, layout.button.x + t.button.Width(),
                                 layout.button.y + t.button.Height()}));

    // The dialog is made hidden, so it has to be shown and updated before its drawing can be
    // examined.
    user::ShowWindow(dialog, user::SW_SHOW);
    user::UpdateWindow(dialog);
    gdi::RECT client;
    user::GetClientRect(dialog, client);
    // The position comes from the client area as it is after the resize, which is what the
    // painting sees.
    const gdi::POINT at = SplashPicturePosition(client, picture);
    std::vector<gdi::DrawOp> painted;
    for (const gdi::DrawOp& op : display.DrawsOf(dialog)) {
      if (op.kind == gdi::DrawKind::kImage || op.kind == gdi::DrawKind::kPalette) painted.push_back(op);
    }
    // Only palette and image operations were kept. A picture with a colour table gives two, the
    // palette ahead of the image, and a 24 bit picture gives the image alone; so the last entry is
    // the image in either case.
    ASSERT_EQ(painted.size(), c.paletteSize ? 2u : 1u);
    if (c.paletteSize) {
      EXPECT_EQ(painted[0].paletteSize, c.paletteSize);
    }
    // The rectangle has the picture's own width and height, so this also rules out scaling.
    EXPECT_EQ(painted.back().rect, (gdi::RECT{at.x, at.y, at.x + picture.cx, at.y + picture.cy}));
    if (picture.cx == 640) {
      EXPECT_EQ(at, (gdi::POINT{4, 4}));  // a margin of 4 pixels left, right and top
    }

    // Counted while the dialog still holds its objects, so that the count after its destruction
    // can be compared with it.
    const std::size_t objects = gdi::LiveObjectCount();
    user::DestroyWindow(dialog);
    EXPECT_FALSE(CurrentSplash().picture);  // released with the dialog
    EXPECT_LT(gdi::LiveObjectCount(), objects);  // and the font it made
  }
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(SplashScreenTest, APictureThatIsNotLoadedLeavesTheTemplateAsItIs) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  } const cases[] = {
      {"\"BA\"", [] { BmpWriter w; w.signature[1] = 'A'; return w.Bytes(); }()},
      {"shorter than its header says", [] { auto b = BmpWriter{}.Bytes(); b.pop_back(); return b; }()},
      {"header size 14", BmpWriter{.headerSize = 14}.Bytes()},
      {"an empty file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each file gets a fresh display, so one dialog line is enough for each script.
    auto& display = Play("dialog 105\n");
    machine_.Write("SPLASH.BMP", std::string(c.file.begin(), c.file.end()));
    const user::HWND dialog = Make("C:\\SPLASH.BMP");
    EXPECT_FALSE(CurrentSplash().picture);
    const user::Window* w = user::FindWindow(dialog);
    gdi::RECT client;
    user::GetClientRect(dialog, client);
    // The template's client size and button position, in its dialog units.
    EXPECT_EQ(client.Width(), user::MulDiv(315, w->baseUnitX, 4));
    // Vertical dialog units are eighths of the base height and horizontal ones quarters of the
    // base width: with a base height of 16, 204 units make 408 pixels.
    EXPECT_EQ(client.Height(), user::MulDiv(204, w->baseUnitY, 8));
    // The dialog is centred even when there is no picture to resize it for.
    EXPECT_EQ(w->rect.left, (1024 - w->rect.Width()) / 2);
    const gdi::RECT button = user::FindWindow(user::GetDlgItem(dialog, 1))->rect;
    EXPECT_EQ(button.left, user::MulDiv(133, w->baseUnitX, 4));
    EXPECT_EQ(button.top, user::MulDiv(183, w->baseUnitY, 8));
    user::ShowWindow(dialog, user::SW_SHOW);
    user::UpdateWindow(dialog);
    // Other drawing is allowed here; only an image would mean that a rejected file was painted.
    for (const gdi::DrawOp& op : display.DrawsOf(dialog)) EXPECT_NE(op.kind, gdi::DrawKind::kImage);
    user::DestroyWindow(dialog);
    EXPECT_EQ(display.Finish(), "");
  }
}

TEST_F(SplashScreenTest, ContinueEndsWithOneAndEveryWayOutElseWithTwo) {
  WritePicture({.width = 50, .height = 30});
  struct Case {
    const char* action;
    int result;
  } const cases[] = {
      {"click 1", 1},
      {"key enter", 1},  // the default button
      {"key escape", 2},
      {"close", 2},      // the frame's close box: command 2 posted to itself
  };
  // RunSplash returns only once the dialog has ended, so the action must already be in the script
  // when it starts. The checks after it show that no window or picture is carried into the next
  // case.
  for (const Case& c : cases) {
    auto& display = Play(std::string("dialog 105 caption=\"Welcome\"\n") + c.action + "\n");
    EXPECT_EQ(RunSplash(user::kNoWindow, "C:\\SPLASH.BMP"), c.result) << c.action;
    EXPECT_EQ(display.Finish(), "") << c.action;
    EXPECT_TRUE(user::TopLevelWindows().empty());
    EXPECT_FALSE(CurrentSplash().picture);
  }
}

TEST_F(SplashScreenTest, WithoutItsTemplateTheRunGoesOnAsAfterAClose) {
  auto& display = Play("");
  // With no module the dialog template cannot be found. The fixture keeps its own handle in
  // language_, so TearDown still frees the library.
  shell::Language().module = {};
  // -1 differs from both results of a dialog that ran, 1 and 2.
  EXPECT_EQ(RunSplash(user::kNoWindow, "C:\\SPLASH.BMP"), -1);
  ShowSplash(user::kNoWindow, "C:\\SPLASH.BMP");  // returns all the same
  EXPECT_EQ(display.Finish(), "");
}

}  // namespace
}  // namespace ui
