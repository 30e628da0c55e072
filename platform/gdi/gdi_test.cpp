// The GDI: what pictures keep, device-independent bits read against BMP files that ImageMagick
// writes (1, 4, 8 and 24 bits per pixel), hostile headers, and where text lands.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/draw_op.h"
#include "platform/gdi/font_metrics.h"
#include "platform/gdi/gdi_objects.h"

// Declared outside the namespaces so that it names the C library's variable, which Convert hands
// on to the child process.
extern char** environ;

namespace platform::gdi {
namespace {

// Keeps copies of the operations, so a test can still read them after it has deleted the context.
class Recorder final : public DrawTarget {
 public:
  void Draw(const DrawOp& op) override { ops.push_back(op); }
  std::vector<DrawOp> ops;
};

DrawOp Fill(RECT r) {
  DrawOp op;
  op.kind = DrawKind::kFillRect;
  op.rect = r;
  return op;
}

TEST(PictureTest, KeepsOnlyWhatLaterDrawingLeavesVisible) {
  Picture picture;
  picture.Add(Fill({6, 32, 50, 42}));   // a bar
  picture.Add(Fill({6, 32, 104, 42}));  // the next, longer bar hides it
  // The first bar's edges all lie within the second's, so only the longer bar is left.
  ASSERT_EQ(picture.Ops().size(), 1u);
  EXPECT_EQ(picture.Ops()[0].rect, (RECT{6, 32, 104, 42}));
  DrawOp text;
  text.kind = DrawKind::kText;
  text.rect = {0, 0, 30, 13};
  picture.Add(text);
  // The text reaches to 30,13, beyond the fill's 10,10, so it is kept, and the list is now bar,
  // text, fill.
  picture.Add(Fill({0, 0, 10, 10}));  // covers only part of the text: both stay
  EXPECT_EQ(picture.Ops().size(), 3u);
  picture.Erase({5, 31, 206, 43});  // erasing the bar's frame forgets the bar
  EXPECT_EQ(picture.Ops().size(), 2u);
  // Each fill covers one pixel of its own and hides nothing, so only the limit can shorten the
  // list. With the 2 already there, 4094 fills reach 4096; the next cuts the list to 3073, and the
  // remaining 905 bring it to 3978.
  for (int i = 0; i < 5000; ++i) picture.Add(Fill({i, 0, i + 1, 1}));
  EXPECT_LE(picture.Ops().size(), Picture::kMaxOps);
}

TEST(DeviceContextTest, TextIsPlacedByItsAlignmentAndMeasuredByTheModel) {
  Recorder target;
  const HDC dc = CreateDrawingContext(target);
  LOGFONT description;
  // A negative height asks for 11-pixel characters, which the model makes 6 wide on a line of 13.
  // The eight letters of EDIT.EXE thus measure 48 by 13.
  description.lfHeight = -11;
  description.SetFaceName("MS Sans Serif");
  const HFONT font = CreateFontIndirect(description);
  SelectObject(dc, font);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint(dc, "EDIT.EXE", size));
  EXPECT_EQ(size, (SIZE{48, 13}));
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, tm));
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // With the default alignment the point is the cell's corner: the cell ends at 22 + 48 = 70 and 3
  // + 13 = 16, and the baseline is at 3 + 11 = 14.
  TextOut(dc, 22, 3, "EDIT.EXE");  // top left of the cell
  SetTextAlign(dc, TA_BASELINE);
  // Now y is the baseline itself, so the cell's top is found by going up the ascent: 13 - 11 = 2.
  TextOut(dc, 22, 13, "EDIT.EXE");  // baseline
  ASSERT_EQ(target.ops.size(), 2u);
  EXPECT_EQ(target.ops[0].rect, (RECT{22, 3, 70, 16}));
  EXPECT_EQ(target.ops[0].baseline, 3 + tm.tmAscent);
  EXPECT_FALSE(target.ops[0].opaque);
  EXPECT_EQ(target.ops[0].color, RGB(255, 255, 255));
  EXPECT_EQ(target.ops[1].baseline, 13);
  EXPECT_EQ(target.ops[1].rect.top, 13 - tm.tmAscent);
  EXPECT_EQ(target.ops[0].font.FaceName(), "MS Sans Serif");

  // A deleted brush fills nothing; FillRect leaves right and bottom out, as the rectangle says.
  const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
  EXPECT_EQ(FillRect(dc, {1, 2, 3, 4}, brush), 1);
  DeleteObject(brush);
  EXPECT_EQ(FillRect(dc, {1, 2, 3, 4}, brush), 0);
  EXPECT_EQ(target.ops.back().rect, (RECT{1, 2, 3, 4}));
  DeleteObject(font);
  DeleteDrawingContext(dc);
  // The handle outlives its context as a mere number, and drawing through it must report failure.
  EXPECT_EQ(TextOut(dc, 0, 0, "gone"), false);
}

// ---------------------------------------------------------------------------------------------
// Device-independent bits against ImageMagick
// ---------------------------------------------------------------------------------------------

bool Convert(const std::vector<std::string>& arguments) {
  // The first argument is by convention the program's own name. No shell is involved, so paths
  // need no quoting.
  std::vector<std::string> args{"convert"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must therefore stay unchanged until the child
  // has been started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // Returns an error number rather than setting errno, so anything but 0 means that no child
  // exists to wait for.
  if (posix_spawnp(&child, "convert", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Picture7x5 {
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, top row first
  int colours;
};

// Runs through the colours in order and starts again when they are used up. With two colours they
// are black and white; otherwise entry 2, for example, is 74, 182, 26. The factor 37 is odd, so
// the red values of up to 256 entries all differ and the picture has exactly as many colours as
// asked for, up to its 35 pixels.
Picture7x5 Pattern(int colours) {
  Picture7x5 p{{}, colours};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int i = (y * 7 + x) % colours;
      const std::uint32_t r = colours == 2 ? (i ? 255u : 0u) : static_cast<std::uint32_t>(i * 37 % 256);
      const std::uint32_t g = colours == 2 ? r : static_cast<std::uint32_t>(i * 91 % 256);
      const std::uint32_t b = colours == 2 ? r : static_cast<std::uint32_t>(i * 13 % 256);
      p.pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  return p;
}

TEST(DibTest, DecodesWhatImageMagickWrites) {
  // The process number keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("uqarn-dib-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The number of colours steers the depth: 11 are too many for 1 bit but fit in 4, and 35 need 8.
  // The last case has the same pixels as the one before but asks for true colour, which has 24
  // bits.
  struct Case {
    int colours;
    std::vector<std::string> options;
    int bits;
  } const cases[] = {
      {2, {"-type", "bilevel"}, 1},
      {11, {"-type", "palette"}, 4},   // 11 colours: a 16-colour table
      {35, {"-type", "palette"}, 8},
      {35, {"-type", "truecolor"}, 24},
  };
  for (const Case& c : cases) {
    const Picture7x5 pattern = Pattern(c.colours);
    const auto ppm = dir / "in.ppm";
    {
      // The stream lives in a block of its own so that it is flushed and closed before convert
      // reads the file.
      std::ofstream out(ppm, std::ios::binary);
      // A binary PPM: 7 wide, 5 high, largest sample 255, then red, green and blue bytes with the
      // top row first.
      out << "P6\n7 5\n255\n";
      for (std::uint32_t p : pattern.pixels) {
        out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
      }
    }
    const auto bmp = dir / "out.bmp";
    std::vector<std::string> args{ppm.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The prefix chooses the version 3 format, whatever the file's extension would suggest.
    args.push_back("BMP3:" + bmp.string());
    if (!Convert(args)) GTEST_SKIP() << "ImageMagick's convert is not available";
    std::ifstream in(bmp, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 14-byte file header and the 40-byte information header must be there before the offsets
    // below are read.
    ASSERT_GT(file.size(), 54u);
    // Bytes 10 to 13 hold, low byte first, the place in the file where the pixel bits begin.
    const std::uint32_t bitsAt = file[10] | file[11] << 8 | file[12] << 16 | static_cast<std::uint32_t>(file[13]) << 24;
    // Takes in everything between the file header and the bits, so the colour table comes along
    // behind the information header.
    const std::span<const std::uint8_t> info(file.data() + 14, bitsAt - 14);
    const std::span<const std::uint8_t> bits(file.data() + bitsAt, file.size() - bitsAt);
    const auto header = ReadDibHeader(info);
    ASSERT_TRUE(header);
    // Without this check a converter that chose another depth would leave the wanted decoder
    // untested while the pixels still matched.
    ASSERT_EQ(header->bitCount, c.bits) << "ImageMagick chose another depth";

    Recorder target;
    const HDC dc = CreateDrawingContext(target);
    EXPECT_EQ(SetDIBitsToDevice(dc, 3, 4, 7, 5, 0, 0, 0, 5, bits, info, DIB_RGB_COLORS), 5);
    DeleteDrawingContext(dc);
    ASSERT_EQ(target.ops.size(), 1u);
    EXPECT_EQ(target.ops[0].rect, (RECT{3, 4, 10, 9}));
    // The pattern starts with its top row and has full alpha, so row order, channel order and
    // opacity are all compared at once.
    EXPECT_EQ(target.ops[0].image->pixels, pattern.pixels) << c.bits << " bits";
  }
  std::filesystem::remove_all(dir);
}

// A bottom-up 8-bit bitmap of width w and height h, pixel index (x + y) % 4, built by hand.
std::vector<std::uint8_t> Info(std::uint32_t headerSize, int width, int height, int bits, std::uint32_t used,
                               std::uint32_t compression = 0) {
  std::vector<std::uint8_t> b(headerSize, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    // Stops at the buffer's end, so a short header simply lacks the later fields: with 13 bytes
    // the size, width and height fit, and the writes at 16 and 32 do nothing.
    for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, headerSize);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  // The plane count and the depth are two 16-bit fields that end at byte 16. Only their low bytes
  // are set, which is enough for the values used here.
  if (headerSize >= 16) {
    b[12] = 1;
    b[14] = static_cast<std::uint8_t>(bits);
  }
  put32(16, compression);
  put32(32, used);
  return b;
}

TEST(DibTest, HostileHeadersDrawNothingAndShortBitsDrawWhatIsThere) {
  struct Case {
    std::vector<std::uint8_t> info;
    bool readable;
  } const cases[] = {
      {Info(40, 4, 2, 8, 0), true},
      {Info(13, 4, 2, 8, 0), false},         // between the core header and 16 bytes
      {Info(40, 4, 2, 8, 0, 3), false},      // bit fields
      {Info(40, 0, 2, 8, 0), false},         // no width
      {Info(40, 4, 0, 8, 0), false},         // no height
      {Info(40, 100000, 2, 8, 0), false},    // absurdly wide
      {Info(40, 4, 2, 7, 0), false},         // 7 bits per pixel
      {Info(64, 4, 2, 8, 0), true},          // a longer header is fine
      {{0x28, 0, 0}, false},                 // cut short
  };
  // On failure the pointer difference prints the index of the case.
  for (const Case& c : cases) EXPECT_EQ(ReadDibHeader(c.info).has_value(), c.readable) << &c - cases;

  // Colours-used 300 with 8 bits: the table is 300 entries long, of which 256 are used.
  std::vector<std::uint8_t> info = Info(40, 4, 2, 8, 300);
  // Header and table together take 40 + 1200 = 1240 bytes.
  info.resize(40 + 4 * 300, 0);
  // A table entry is stored blue, green, red, reserved, so the red of entry 1 is at byte 40 + 4 +
  // 2 = 46.
  info[40 + 4 * 1 + 2] = 0xFF;  // entry 1 red
  const std::vector<std::uint8_t> rows = {1, 1, 1, 1};  // only the bottom row is there
  Recorder target;
  const HDC dc = CreateDrawingContext(target);
  // Two lines are announced, but a row takes 4 bytes and only 4 are given, so one line is drawn
  // and counted.
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, rows, info, DIB_RGB_COLORS), 1);
  ASSERT_EQ(target.ops.size(), 1u);
  const auto& pixels = target.ops[0].image->pixels;
  // Zero alpha tells a missing pixel from a black one, which would be 0xFF000000. Index 4 is the
  // start of the second row of this 4-pixel-wide image.
  EXPECT_EQ(pixels[0], 0u);               // the top row was not given: transparent
  EXPECT_EQ(pixels[4], 0xFFFF0000u);      // the bottom row: entry 1, red
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, rows, Info(13, 4, 2, 8, 0), DIB_RGB_COLORS), 0);
  DeleteDrawingContext(dc);
}

}  // namespace
}  // namespace platform::gdi
