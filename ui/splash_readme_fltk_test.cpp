// The splash screen and the readme viewer of the English library on a real X display, through the
// fltk backend: the picture's pixels where the layout puts them (ImageMagick reading the same BMP
// is the oracle), the readme's text and its disabled Print button, a synthetic click on Continue
// that ends each modal dialog with 1, and the screenshots splash.png and readme.png.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/fltk/fltk_display.h"
#include "platform/user/dialog.h"
#include "platform/user/painting.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb_display.h"
#include "ui/readme_viewer.h"
#include "ui/splash_screen.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;
using ::tests::ReadPpm;
using ::tests::RunProgram;
using ::tests::Runnable;
using ::tests::Screenshot;
using Rgb = ::tests::ScreenImage;

gdi::RECT ClientOnScreen(user::HWND window) {
  gdi::RECT client;
  user::GetClientRect(window, client);
  gdi::POINT origin{0, 0};
  user::ClientToScreen(window, origin);
  return gdi::OffsetRect(client, origin.x, origin.y);
}

gdi::POINT CentreOnScreen(user::HWND control) {
  gdi::RECT r;
  user::GetWindowRect(control, r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Settle() {
  for (int i = 0; i < 15; ++i) {
    user::CurrentDisplay().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Clicks a point of the screen once the modal dialog has had time to appear.
std::thread ClickLater(gdi::POINT at) {
  return std::thread([at] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    RunProgram({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
  });
}

class SplashReadmeFltkTest : public UiTest {
 protected:
  void SetUp() override {
    if (!Runnable("Xvfb") || !Runnable("import") || !Runnable("xdotool")) {
      GTEST_SKIP() << "Xvfb, ImageMagick or xdotool missing";
    }
    UiTest::SetUp();
    ASSERT_TRUE(::tests::XvfbDisplay::Ensure());
    platform::display::fltk::FltkOptions options;
    options.nativeFileChooser = false;
    user::InstallDisplay(platform::display::fltk::MakeFltkDisplay(options));
    ASSERT_TRUE(platform::display::fltk::DisplayReachable());
    shots_ = std::filesystem::path(UQARN_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots_);
  }

  std::filesystem::path shots_;
};

TEST_F(SplashReadmeFltkTest, TheSplashPictureIsDrawnWhereTheLayoutPutsIt) {
  // A vendor's picture as ImageMagick makes it: 8 bits per pixel, run-length encoded.
  const auto bmp = machine_.Host("SPLASH.BMP");
  // Larger than the template both ways, so that the dialog grows to it.
  ASSERT_EQ(RunProgram({"convert", "-size", "600x340", "gradient:#0b3d91-#5fa8e8", "-fill", "#ffd24a", "-draw",
                        "circle 500,90 500,35", "-fill", "white", "-font", "DejaVu-Sans-Bold", "-pointsize", "44",
                        "-annotate", "+40+180", "Example Editor 2.0", "-pointsize", "22", "-annotate", "+44+230",
                        "This update brings you version 2.0", "-type", "Palette", "BMP3:" + bmp.string()})
                .status,
            0);
  const auto oracle = machine_.Host("ORACLE.PPM");
  ASSERT_EQ(RunProgram({"convert", bmp.string(), "-depth", "8", oracle.string()}).status, 0);
  const Rgb picture = ReadPpm(oracle);
  ASSERT_EQ(picture.width, 600);

  const user::HWND dialog = user::CreateDialogParam(shell::Language().module, kSplashDialogId, user::kNoWindow,
                                                    SplashDialogProc, reinterpret_cast<user::LPARAM>("C:\\SPLASH.BMP"));
  ASSERT_NE(dialog, user::kNoWindow);
  ASSERT_TRUE(CurrentSplash().picture);
  EXPECT_EQ(CurrentSplash().picture->block[16], 1);  // BI_RLE8
  user::ShowWindow(dialog, user::SW_SHOW);
  user::UpdateWindow(dialog);
  Settle();
  const gdi::RECT client = ClientOnScreen(dialog);
  // The margins of 4 pixels and the band of 48 below the picture.
  EXPECT_EQ(client.Width(), 600 + 8);
  EXPECT_EQ(client.Height(), 340 + 8 + 48);
  const Rgb shot = Screenshot(client, shots_ / "splash.png");
  ASSERT_EQ(shot.width, client.Width());
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) wrong += shot.Pixel(4 + x, 4 + y) != picture.Pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(shot.Pixel(1, 1), 0xC0C0C0u);  // the dialog's grey around it
  const gdi::POINT button = CentreOnScreen(user::GetDlgItem(dialog, 1));
  user::DestroyWindow(dialog);
  Settle();

  // The same dialog, modal; the click on Continue ends it with 1.
  std::thread person = ClickLater(button);
  const int result = RunSplash(user::kNoWindow, "C:\\SPLASH.BMP");
  person.join();
  EXPECT_EQ(result, 1);
}

TEST_F(SplashReadmeFltkTest, TheReadmeShowsItsTextAndContinueEndsIt) {
  machine_.Write("README.TXT",
                 "Example Editor 2.0\r\n"
                 "==================\r\n"
                 "\r\n"
                 "This update turns Example Editor 1.0 or 1.1 into version 2.0.\r\n"
                 "\r\n"
                 "What is new:\r\n"
                 "  - Files of any size open at once.\r\n"
                 "  - Search and replace across every open file.\r\n"
                 "  - The toolbar can be moved to any side of the window.\r\n"
                 "\r\n"
                 "Before you continue, close Example Editor. The update finds the\r\n"
                 "program on your disks, keeps a copy of the old version if you wish,\r\n"
                 "and tells you when it is done.\r\n");
  CurrentReadme().path = "C:\\README.TXT";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);  // no spooler: Print is disabled
  const user::HWND dialog =
      user::CreateDialogParam(shell::Language().module, kReadmeDialogId, user::kNoWindow, ReadmeDialogProc, 0);
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_NE(dialog, user::kNoWindow);
  user::ShowWindow(dialog, user::SW_SHOW);
  user::UpdateWindow(dialog);
  Settle();
  EXPECT_FALSE(user::IsWindowEnabled(user::GetDlgItem(dialog, kReadmePrintId)));
  const Rgb shot = Screenshot(ClientOnScreen(dialog), shots_ / "readme.png");
  ASSERT_GT(shot.width, 0);
  // Dark text on the edit control's white.
  const gdi::RECT edit = user::FindWindow(user::GetDlgItem(dialog, kReadmeTextId))->rect;
  int white = 0, dark = 0;
  for (int y = edit.top + 2; y < edit.bottom - 2; ++y) {
    for (int x = edit.left + 2; x < edit.right - 20; ++x) {
      const unsigned p = shot.Pixel(x, y);
      white += p == 0xFFFFFFu ? 1 : 0;
      dark += p < 0x404040u ? 1 : 0;
    }
  }
  EXPECT_GT(white, edit.Width() * edit.Height() / 2);
  EXPECT_GT(dark, 500);
  const gdi::POINT button = CentreOnScreen(user::GetDlgItem(dialog, 1));
  user::DestroyWindow(dialog);
  Settle();

  std::thread person = ClickLater(button);
  const int result = RunReadme(user::kNoWindow, "C:\\README.TXT");
  person.join();
  EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace ui
