// The search and progress windows of the English library on a real X display (an Xvfb of our own),
// through the fltk backend: their size, their texts, the bar's pixels, a synthetic click that
// reaches the dialog procedure through the queue, and screenshots for docs/screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/commdlg/common_dialogs.h"
#include "platform/display/fltk/fltk_display.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb_display.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

using ::tests::RunProgram;
using ::tests::Runnable;
using ::tests::Screenshot;
using Shot = ::tests::ScreenImage;

// The screen rectangle of the newest mapped window with this title other than `except`.
user::RECT FindOtherWindow(const std::string& title, const user::RECT& except) {
  std::string ids = RunProgram({"xdotool", "search", "--onlyvisible", "--name", title}).out;
  std::size_t at = 0;
  user::RECT found{};
  while (at < ids.size()) {
    std::size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    const std::string id = ids.substr(at, end - at);
    at = end + 1;
    if (id.empty()) continue;
    const std::string shell = RunProgram({"xdotool", "getwindowgeometry", "--shell", id}).out;
    int x = 0, y = 0, w = 0, h = 0;
    for (std::size_t p = 0; p < shell.size();) {
      std::size_t e = shell.find('\n', p);
      if (e == std::string::npos) e = shell.size();
      const std::string line = shell.substr(p, e - p);
      p = e + 1;
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") x = value;
      if (key == "Y") y = value;
      if (key == "WIDTH") w = value;
      if (key == "HEIGHT") h = value;
    }
    const user::RECT r{x, y, x + w, y + h};
    if (w > 0 && !(r == except)) found = r;
  }
  return found;
}

user::RECT ClientOnScreen(user::HWND window) {
  user::RECT client;
  user::GetClientRect(window, client);
  user::POINT origin{0, 0};
  user::ClientToScreen(window, origin);
  return gdi::OffsetRect(client, origin.x, origin.y);
}

// Lets the toolkit draw what is pending, for a moment.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    user::CurrentDisplay().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class FltkWindowsTest : public UiTest {
 protected:
  void SetUp() override {
    if (!Runnable("Xvfb") || !Runnable("import") || !Runnable("xdotool")) {
      GTEST_SKIP() << "Xvfb, ImageMagick or xdotool missing";
    }
    UiTest::SetUp();
    ASSERT_TRUE(::tests::XvfbDisplay::Ensure());
    platform::display::fltk::FltkOptions options;
    options.nativeFileChooser = false;
    user::InstallDisplay(platform::display::fltk::MakeFltkDisplay(options));  // the first client stays
    ASSERT_TRUE(platform::display::fltk::DisplayReachable());
    shots_ = std::filesystem::path(UQARN_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots_);
  }

  // The template's size in pixels, with the base units of its font on this display.
  static gdi::SIZE TemplateSize(int cx, int cy) {
    platform::module::DialogFont font{8, "MS Sans Serif"};
    const gdi::SIZE base = user::DialogBaseUnits(user::TemplateFont(font));
    return {user::MulDiv(cx, base.cx, 4), user::MulDiv(cy, base.cy, 8)};
  }

  std::filesystem::path shots_;
};

TEST_F(FltkWindowsTest, ProgressWindowShowsItsTextsAndTheBar) {
  ASSERT_TRUE(CreateProgressWindow(user::kNoWindow, true));
  const user::HWND window = CurrentProgressWindow()->window;
  SetProgressText(kProgressTextId, "Patching File:  C:\\PROGRA~1\\EDITOR\\EDIT.EXE");
  SetProgressMaximum(200);
  SetProgressPosition(100);
  PumpProgressWindow();
  PaintProgressBarNow();
  Settle();

  const user::RECT client = ClientOnScreen(window);
  EXPECT_EQ(gdi::SIZE(client.Width(), client.Height()), TemplateSize(211, 95));
  const Shot shot = Screenshot(client, shots_ / "progress-window.png");
  ASSERT_EQ(shot.width, client.Width());
  ASSERT_EQ(shot.height, client.Height());

  // The bar: highlight inside a one-pixel black border, up to half the rectangle, black after.
  const user::HWND bar = user::GetDlgItem(window, kProgressBarId);
  const user::RECT frame = user::FindWindow(bar)->rect;
  const int length = frame.Width() / 2;
  const int y = (frame.top + frame.bottom) / 2;
  EXPECT_EQ(shot.Pixel(frame.left, y), 0x000000u);            // the border
  EXPECT_EQ(shot.Pixel(frame.left + 1, y), 0x000080u);        // the bar's first column
  EXPECT_EQ(shot.Pixel(frame.left + length - 2, y), 0x000080u);  // its last
  EXPECT_EQ(shot.Pixel(frame.left + length - 1, y), 0x000000u);
  EXPECT_EQ(shot.Pixel(frame.right - 2, y), 0x000000u);
  EXPECT_EQ(shot.Pixel(frame.left + 1, frame.top), 0x000000u);   // the border above the bar
  // The dialog's grey and some dark text in the status line.
  EXPECT_EQ(shot.Pixel(1, 1), 0xC0C0C0u);
  const user::RECT line = user::FindWindow(user::GetDlgItem(window, kProgressTextId))->rect;
  int dark = 0;
  for (int x = line.left; x < line.right; ++x) {
    for (int yy = line.top; yy < line.bottom; ++yy) dark += shot.Pixel(x, yy) < 0x404040u ? 1 : 0;
  }
  EXPECT_GT(dark, 100);
}

TEST_F(FltkWindowsTest, SearchWindowCancelIsClickedThroughTheQueue) {
  ASSERT_TRUE(CreateSearchWindow(user::kNoWindow, true));
  const user::HWND window = CurrentSearchWindow().window;
  Settle();
  const user::RECT client = ClientOnScreen(window);
  EXPECT_EQ(gdi::SIZE(client.Width(), client.Height()), TemplateSize(180, 63));
  const Shot shot = Screenshot(client, shots_ / "search-window.png");
  ASSERT_EQ(shot.width, client.Width());
  // The icon of the library is drawn: its square is not all the dialog's grey.
  const user::Window* w = user::FindWindow(window);
  int coloured = 0;
  for (user::HWND child : w->children) {
    const user::Window* c = user::FindWindow(child);
    if (c->icon == gdi::HICON{}) continue;
    for (int y = c->rect.top; y < c->rect.bottom; ++y) {
      for (int x = c->rect.left; x < c->rect.right; ++x) coloured += shot.Pixel(x, y) != 0xC0C0C0u ? 1 : 0;
    }
  }
  EXPECT_GT(coloured, 200);

  user::RECT cancel;
  user::GetWindowRect(user::GetDlgItem(window, user::IDCANCEL), cancel);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string((cancel.left + cancel.right) / 2),
                 std::to_string((cancel.top + cancel.bottom) / 2), "click", "1"})
                .status,
            0);
  bool searching = true;
  for (int i = 0; i < 200 && searching; ++i) {
    searching = PumpSearchWindow();
    if (searching) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(searching);
  EXPECT_EQ(CurrentSearchWindow().cancel, 1);
}

TEST_F(FltkWindowsTest, CancelInTheProgressWindowAsksFirst) {
  ASSERT_TRUE(CreateProgressWindow(user::kNoWindow, true));
  const user::HWND window = CurrentProgressWindow()->window;
  SetProgressText(kProgressTextId, "Patching File:  C:\\APP\\EDIT.EXE");
  SetProgressMaximum(100);
  SetProgressPosition(25);
  PumpProgressWindow();
  Settle();
  const user::RECT client = ClientOnScreen(window);
  // The box appears over the window; meanwhile another thread photographs it and answers with a key.
  const auto answer = [&](const char* key, const char* shot) {
    return std::thread([=, this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (shot) {
        const user::RECT box = FindOtherWindow("Updater QARN", client);
        if (box.Width() > 0) Screenshot(box, shots_ / shot);
      }
      RunProgram({"xdotool", "key", key});
    });
  };
  user::RECT cancel;
  user::GetWindowRect(user::GetDlgItem(window, user::IDCANCEL), cancel);
  const auto click = [&] {
    return RunProgram({"xdotool", "mousemove", std::to_string((cancel.left + cancel.right) / 2),
                       std::to_string((cancel.top + cancel.bottom) / 2), "click", "1"})
        .status;
  };

  ASSERT_EQ(click(), 0);
  std::thread no = answer("Return", "progress-cancel-question.png");  // the default button: No
  for (int i = 0; i < 100 && user::QueuedMessageCount() == 0; ++i) {
    user::CurrentDisplay().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  PumpProgressWindow();  // the click: the procedure asks, and the answer comes back
  no.join();
  EXPECT_EQ(CurrentProgressWindow()->cancel, 0);
  EXPECT_TRUE(std::filesystem::exists(shots_ / "progress-cancel-question.png"));

  ASSERT_EQ(click(), 0);
  std::thread yes = answer("y", nullptr);  // the mnemonic of Yes
  for (int i = 0; i < 100 && user::QueuedMessageCount() == 0; ++i) {
    user::CurrentDisplay().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::uint16_t cancelled = PumpProgressWindow();
  yes.join();
  EXPECT_EQ(cancelled, 1);
}

TEST_F(FltkWindowsTest, TheToolkitsOwnChooserPicksAFile) {
  machine_.Write("APP/EDIT.EXE", "MZ");
  std::atomic<bool> done = false;
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const user::RECT chooser = FindOtherWindow("Select File", {});
    if (chooser.Width() > 0) Screenshot(chooser, shots_ / "open-dialog.png");
    // Without a window manager the keyboard goes to the window under the pointer.
    RunProgram({"xdotool", "mousemove", std::to_string((chooser.left + chooser.right) / 2),
                std::to_string((chooser.top + chooser.bottom) / 2)});
    // The name field starts with the initial folder; the name is typed after it.
    RunProgram({"xdotool", "type", "--delay", "5", "EDIT.EXE"});
    RunProgram({"xdotool", "key", "Return"});
    // Should anything not take the keys, it is cancelled rather than left waiting.
    for (int i = 0; i < 100 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (i % 10 == 9) RunProgram({"xdotool", "key", "Escape"});
    }
  });
  char file[260] = "";
  const char filter[] = "All Files (*.*)\0*.*\0";
  platform::commdlg::OPENFILENAME request;
  request.file = file;
  request.filter = filter;
  request.title = "Select File";
  request.initialDir = "C:\\APP";
  request.flags = platform::commdlg::OFN_FILEMUSTEXIST;
  request.longNames = true;
  // The chooser, and the toolkit beneath it, print nothing on the program's standard error.
  testing::internal::CaptureStderr();
  const bool chosen = platform::commdlg::GetOpenFileName(request);
  const std::string printed = testing::internal::GetCapturedStderr();
  done = true;
  person.join();
  EXPECT_TRUE(chosen);
  EXPECT_STREQ(file, "C:\\APP\\EDIT.EXE");
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace ui
