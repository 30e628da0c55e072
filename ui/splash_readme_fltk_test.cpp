// The splash screen and the readme viewer of the English library on a real X display, through the
// fltk backend: the picture's pixels where the layout puts them (ImageMagick reading the same BMP
// is the oracle), the readme's text and its disabled Print button, a synthetic click on Continue
// that ends each modal dialog with 1, and the screenshots splash.png and readme.png.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/fltk/fltk_display.h"
#include "platform/module/test_support.h"
#include "platform/user/dialog.h"
#include "platform/user/painting.h"
#include "ui/readme_viewer.h"
#include "ui/splash_screen.h"
#include "ui/ui_test_fixture.h"

extern char** environ;

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;
using platform::module::testing::RunProgram;

bool Runnable(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The display the process started with; a different one now is an X server that another test of
// this process started, to which the toolkit stays connected for the life of the process.
const std::string kDisplayAtStart = [] {
  const char* display = std::getenv("DISPLAY");
  return std::string(display ? display : "");
}();

// An Xvfb of our own (1024 by 768, 24 bits) on a display number it picks itself, with a private
// HOME for the toolkit's preferences; or the one already started in this process.
class Xvfb {
 public:
  static bool Ensure() {
    static Xvfb server;
    const char* display = std::getenv("DISPLAY");
    if (server.pid_ > 0 || (display && kDisplayAtStart != display)) return true;
    return server.Start();
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

 private:
  bool Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                  "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c;
    while (spawned == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    home_ = std::filesystem::temp_directory_path() / ("uqarn-xvfb-splash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    return true;
  }

  pid_t pid_ = 0;
  std::filesystem::path home_;
};

struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;
  unsigned Pixel(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return bytes[at] << 16 | bytes[at + 1] << 8 | bytes[at + 2];
  }
};

Rgb ReadPpm(const std::filesystem::path& ppm) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int max = 0;
  Rgb image;
  in >> magic >> image.width >> image.height >> max;
  in.get();
  image.bytes.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  if (magic != "P6" || max != 255 || !in) image = {};
  return image;
}

// A rectangle of the screen, saved as a PNG too.
Rgb Screenshot(const gdi::RECT& area, const std::filesystem::path& png) {
  const auto ppm = png.parent_path() / (png.stem().string() + ".ppm");
  const std::string crop = std::to_string(area.Width()) + "x" + std::to_string(area.Height()) + "+" +
                           std::to_string(area.left) + "+" + std::to_string(area.top);
  if (RunProgram({"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", ppm.string()}).status != 0) {
    return {};
  }
  RunProgram({"convert", ppm.string(), png.string()});
  return ReadPpm(ppm);
}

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
    ASSERT_TRUE(Xvfb::Ensure());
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
