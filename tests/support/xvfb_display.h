// A real X display for the tests of the fltk backend: an Xvfb of the test process's own, and
// screenshots of it taken with ImageMagick's import. Header-only and used only by *_test.cpp
// files; it knows nothing of the toolkit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "tests/support/run_program.h"

namespace tests {

// An X server (1024 by 768, 24 bits) on a display number it picks itself (-displayfd), with a
// private HOME so that the toolkit's preferences go nowhere else. One per test process: the
// toolkit keeps its connection to the display for the life of the process.
class XvfbDisplay {
 public:
  // Starts the process's server at the first call and points DISPLAY at it; true while it runs.
  static bool Ensure() {
    static XvfbDisplay server;
    return server.pid_ > 0 || server.Start();
  }

  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

 private:
  XvfbDisplay() = default;

  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // -terminate: the server ends when its last client goes, so that a test process that dies
    // leaves no server behind. The first client is the toolkit, which stays connected.
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                  "-nolisten", "tcp", "-terminate"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0) return false;
    if (number.empty()) {  // the server could not open a display
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return false;
    }
    pid_ = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    home_ = std::filesystem::temp_directory_path() / ("uqarn-xvfb-home-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    return true;
  }

  pid_t pid_ = 0;
  std::filesystem::path home_;
};

// An image as rows of 8-bit red, green and blue.
struct ScreenImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // The pixel as 0xRRGGBB.
  unsigned Pixel(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2];
  }
};

// A binary PPM of 8-bit samples; an empty image when the file is anything else.
inline ScreenImage ReadPpm(const std::filesystem::path& ppm) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int max = 0;
  ScreenImage image;
  in >> magic >> image.width >> image.height >> max;
  in.get();
  if (magic != "P6" || max != 255 || image.width <= 0 || image.height <= 0) return {};
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (!in) return {};
  return image;
}

// A rectangle of the screen as pixels (through import), saved as a PNG beside its PPM as well;
// an empty image when import fails.
inline ScreenImage Screenshot(const platform::gdi::RECT& area, const std::filesystem::path& png) {
  const std::filesystem::path ppm = png.parent_path() / (png.stem().string() + ".ppm");
  const std::string crop = std::to_string(area.Width()) + "x" + std::to_string(area.Height()) + "+" +
                           std::to_string(area.left) + "+" + std::to_string(area.top);
  if (RunProgram({"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", ppm.string()}).status != 0) {
    return {};
  }
  RunProgram({"convert", ppm.string(), png.string()});
  return ReadPpm(ppm);
}

}  // namespace tests
