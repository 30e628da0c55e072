// Fuzz target of the splash picture: the bytes are a BMP file. The in-memory rules and LoadDib
// (through the file layer, on a file of a private drive C:) must agree on whether it is a picture
// and on its block; an accepted picture is then laid out as the splash screen lays it out and
// drawn with DrawDib, palette and run-length encoding included. Nothing may crash, hang or read
// out of bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/host/host_profile.h"
#include "ui/splash_picture.h"
#include "ui/splash_screen.h"

namespace {

class Discard final : public platform::gdi::DrawTarget {
 public:
  void Draw(const platform::gdi::DrawOp&) override {}
};

// Pictures above this many pixels are laid out but not drawn: drawing allocates their pixels, and
// iterations must stay fast. The unit tests cover the size limits of the drawing itself.
constexpr long kMaxDrawnPixels = 1L << 18;

// A machine whose drive C: is a private folder holding only the picture, so that finding the file
// lists one folder of one entry.
struct Machine {
  Machine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "uqarn-bmp-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    platform::host::HostProfile profile;
    profile.DriveOf('C') = platform::host::Drive{root, platform::host::DriveType::kFixed};
    platform::host::ApplyRootDrive(profile);
    platform::host::SetCurrentProfile(profile);
  }
  ~Machine() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto parsed = ui::ParseDibFile(file);

  static Machine machine;
  {
    std::ofstream out(machine.root / "SPLASH.BMP", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto loaded = ui::LoadDib("C:\\SPLASH.BMP");
  if (parsed.ok() != loaded.has_value() || (parsed && parsed->block != loaded->block)) std::abort();
  if (!parsed) return 0;

  const ui::DibLayout layout = ui::ReadDibLayout(*parsed);
  const ui::SplashLayout splash = ui::LayOutSplash({layout.width, layout.height}, {480, 357}, {474, 336}, {75, 23});
  const platform::gdi::POINT at = ui::SplashPicturePosition({0, 0, splash.window.cx - 6, splash.window.cy - 21},
                                                            {layout.width, layout.height});
  if (static_cast<long>(layout.width) * layout.height > kMaxDrawnPixels) return 0;
  Discard target;
  const platform::gdi::HDC dc = platform::gdi::CreateDrawingContext(target);
  ui::DrawDib(*parsed, dc, at.x, at.y, layout.width, layout.height);
  platform::gdi::DeleteDrawingContext(dc);
  return 0;
}
