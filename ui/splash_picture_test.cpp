// The splash picture: BMP files written by ImageMagick read and drawn pixel for pixel, the
// acceptance rules on hand-made files, where the colour table ends and the bits begin, and the
// palette of the drawing.
#include "ui/splash_picture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/support/test_files.h"
#include "tests/support/test_machine.h"
#include "tests/support/bmp_test_writer.h"

namespace ui {
namespace {

using tests::BmpWriter;

namespace gdi = platform::gdi;
using tests::RunProgram;

// Keeps what a device context draws.
struct Recorder final : gdi::DrawTarget {
  // Operations are kept in the order they arrive, so the tests can tell a palette set before the
  // image from one set after it.
  void Draw(const gdi::DrawOp& op) override { ops.push_back(op); }
  std::vector<gdi::DrawOp> ops;
};

// Draws at the size the file itself claims, with no correction, so a negative height or a width of
// 30000 reaches DrawDib as it stands. The recorder is declared before the context is made, because
// the context draws into it until it is deleted.
std::vector<gdi::DrawOp> Drawn(const Dib& dib, int x, int y) {
  Recorder recorder;
  const gdi::HDC dc = gdi::CreateDrawingContext(recorder);
  const DibLayout layout = ReadDibLayout(dib);
  DrawDib(dib, dc, x, y, layout.width, layout.height);
  gdi::DeleteDrawingContext(dc);
  return recorder.ops;
}

class DibTest : public ::testing::Test {
 protected:
  // The name is relative to the machine's drive: a file written as PICTURE.BMP is the one LoadDib
  // opens as C:\PICTURE.BMP. Writing the same name again replaces the previous case's file.
  void WriteFile(std::string_view relative, const std::vector<std::uint8_t>& bytes) {
    machine_.Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  tests::TestMachine machine_;
};

// ---------------------------------------------------------------------------------------------
// ImageMagick as the writer
// ---------------------------------------------------------------------------------------------

struct Rgb {
  std::uint8_t r, g, b;
};
using Source = Rgb (*)(int x, int y);

// BMP rows are filled up to a multiple of 4 bytes. 37 pixels take 5 bytes of 8 at 1 bit, 19 of 20
// at 4 bits, 37 of 40 at 8 bits and 111 of 112 at 24 bits.
constexpr int kWidth = 37;  // odd, so that every depth has padded rows
constexpr int kHeight = 23;

Rgb TwoColours(int x, int y) { return (x + y) % 3 == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }
// Red has four values by column and green four by row. Blue adds no further colours, because the
// parity of x + y already follows from x % 4 and y % 4, so the total is 4 x 4 = 16, just what 4
// bits can hold.
Rgb SixteenColours(int x, int y) {
  return {static_cast<std::uint8_t>(x % 4 * 80), static_cast<std::uint8_t>(y % 4 * 80),
          static_cast<std::uint8_t>((x + y) % 2 * 200)};
}
// The index i is written in base 6, one digit for each channel: 199 = 5 x 36 + 3 x 6 + 1 gives red
// 51, green 153, blue 255. Indexes below 216 give distinct colours, and the 851 pixels run through
// all 200 of them, too many for 4 bits.
Rgb TwoHundredColours(int x, int y) {
  // Colours far apart (a 6 x 6 x 6 cube), so that the writer's quantizer keeps every one.
  const int i = (x + y * kWidth) % 200;
  return {static_cast<std::uint8_t>(i % 6 * 51), static_cast<std::uint8_t>(i / 6 % 6 * 51),
          static_cast<std::uint8_t>(i / 36 * 51)};
}
// Red alone tells the column and green the row, so each of the 851 pixels has its own colour and
// no table of 256 could hold them. The largest values, 36 x 6 = 216 and 22 x 10 = 220, still fit a
// byte.
Rgb ManyColours(int x, int y) {
  return {static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 10), static_cast<std::uint8_t>(x * y % 256)};
}

// The source functions are the reference: each picture goes through the external writer, LoadDib
// and DrawDib, and must come back as the colours the function gives. A quantizer that merged or
// shifted a colour would therefore fail the test too.
TEST_F(DibTest, PicturesWrittenByImageMagickAreDrawnPixelForPixel) {
  struct Case {
    const char* format;    // ImageMagick's output format
    const char* type;      // its -type
    const char* compress;  // its -compress, or its own choice
    Source source;
    std::uint32_t headerSize;
    int bitCount;
    std::uint32_t compression;  // what the file says: 0 none, 1 RLE8
    int paletteSize;            // 0: drawn without a palette
  } const cases[] = {
      {"BMP3", "Palette", nullptr, TwoColours, 40, 1, 0, 0},             // monochrome: no palette
      {"BMP3", "Palette", nullptr, SixteenColours, 40, 4, 0, 16},        //
      {"BMP3", "Palette", nullptr, TwoHundredColours, 40, 8, 1, 256},    // run-length encoded by default
      {"BMP3", "Palette", "None", TwoHundredColours, 40, 8, 0, 256},     //
      {"BMP3", "TrueColor", nullptr, ManyColours, 40, 24, 0, 0},         // no table: the bits follow the header
      {"BMP", "Palette", "None", TwoHundredColours, 124, 8, 0, 256},     // the longest header
      {"BMP2", "Palette", nullptr, SixteenColours, 12, 4, 0, 16},        // the core header: 3-byte table entries
      {"BMP2", "Palette", nullptr, TwoHundredColours, 12, 8, 0, 256},    //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.bitCount) + " bits" + (c.compress ? " uncompressed" : ""));
    {
      // The inner block closes the stream, which flushes the file before convert opens it.
      std::ofstream ppm(machine_.Host("SOURCE.PPM"), std::ios::binary);
      ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const Rgb p = c.source(x, y);
          ppm.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
        }
      }
    }
    std::vector<std::string> convert{"convert", machine_.Host("SOURCE.PPM").string(), "-type", c.type};
    // The option has to stand before the output name, since convert applies its settings in the
    // order they are given.
    if (c.compress) convert.insert(convert.end(), {"-compress", c.compress});
    convert.push_back(std::string(c.format) + ":" + machine_.Host("PICTURE.BMP").string());
    const auto run = RunProgram(convert);
    ASSERT_EQ(run.status, 0) << run.err;

    const auto dib = LoadDib("C:\\PICTURE.BMP");
    ASSERT_TRUE(dib);
    const DibLayout layout = ReadDibLayout(*dib);
    EXPECT_EQ(layout.headerSize, c.headerSize);
    // The writer made the depth and encoding that this row is about.
    ASSERT_EQ(layout.bitCount, c.bitCount);
    // The compression field is at bytes 16 to 19 of the block, so a header must be at least 20
    // bytes long to have one. With the 12-byte header, byte 16 already belongs to the second
    // colour table entry. The low byte is enough to tell 0 from 1.
    if (c.headerSize >= 20) {
      ASSERT_EQ(dib->block[16], c.compression);
    }
    EXPECT_EQ(layout.width, kWidth);
    EXPECT_EQ(layout.height, kHeight);

    const auto ops = Drawn(*dib, 5, 7);
    // A palette operation, when there is one, precedes the image. The monochrome row has 2
    // colours, below the 3 from which DrawDib makes a palette, so it gives the image alone.
    ASSERT_EQ(ops.size(), c.paletteSize ? 2u : 1u);
    if (c.paletteSize) {
      EXPECT_EQ(ops[0].kind, gdi::DrawKind::kPalette);
      EXPECT_EQ(ops[0].paletteSize, c.paletteSize);
    }
    const gdi::DrawOp& image = ops.back();
    ASSERT_EQ(image.kind, gdi::DrawKind::kImage);
    EXPECT_EQ(image.rect, (gdi::RECT{5, 7, 5 + kWidth, 7 + kHeight}));
    int wrong = 0;
    // Here y counts from the top, while a BMP of positive height stores its bottom row first, so a
    // picture drawn upside down would show up as wrong pixels.
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb p = c.source(x, y);
        const std::uint32_t want = 0xFF000000u | p.r << 16 | p.g << 8 | p.b;
        // The count goes up only on a mismatch, and goes on after the third, while only the first
        // three are printed. The drawn image has no row padding, hence the plain width as its
        // stride.
        if (image.image->pixels[static_cast<std::size_t>(y) * kWidth + x] != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                        << image.image->pixels[static_cast<std::size_t>(y) * kWidth + x] << " for " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Acceptance
// ---------------------------------------------------------------------------------------------

TEST_F(DibTest, LoadDibAndTheInMemoryRulesAcceptTheSameFiles) {
  // Each file made this way differs from the accepted default in the one field that is changed, so
  // a refusal can be put down to that field.
  const auto with = [](auto change) {
    BmpWriter w;
    change(w);
    return w.Bytes();
  };
  // Shortens the bytes but leaves the size stored in the file header as it was, so the file claims
  // more than it holds.
  const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  const std::vector<std::uint8_t> good = BmpWriter{}.Bytes();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    // The block is the stated size less 14: a size of 17 leaves 3 bytes, too few for the 32-bit
    // header size, and 18 leaves exactly 4, which is enough.
    bool accepted;
  } const cases[] = {
      {"a 40-byte header", good, true},
      {"\"BA\"", with([](BmpWriter& w) { w.signature[1] = 'A'; }), false},
      {"\"MB\"", with([](BmpWriter& w) { std::swap(w.signature[0], w.signature[1]); }), false},
      {"one byte short of its size", cut(good, good.size() - 1), false},
      {"trailing bytes past its size", [&] { auto b = good; b.insert(b.end(), 9, 0xEE); return b; }(), true},
      {"a size above the file's length", with([](BmpWriter& w) { w.fileSize = 0xFFFFFFF0u; }), false},
      {"a size below the file header", with([](BmpWriter& w) { w.fileSize = 10; }), false},
      {"a size of the file header alone", with([](BmpWriter& w) { w.fileSize = 14; }), false},
      {"a block too short for the header size", with([](BmpWriter& w) { w.fileSize = 17; }), false},
      {"a block of the header size alone", with([](BmpWriter& w) { w.fileSize = 18; }), true},  // the rest reads 0
      {"only the file header", cut(good, 14), false},
      {"less than a file header", cut(good, 13), false},
      {"header size 0", with([](BmpWriter& w) { w.headerSize = 0; }), false},
      {"header size 11", with([](BmpWriter& w) { w.headerSize = 11; }), false},
      {"header size 12", with([](BmpWriter& w) { w.headerSize = 12; }), true},
      {"header size 13", with([](BmpWriter& w) { w.headerSize = 13; }), false},
      {"header size 15", with([](BmpWriter& w) { w.headerSize = 15; }), false},
      {"header size 16", with([](BmpWriter& w) { w.headerSize = 16; }), true},
      {"header size 124", with([](BmpWriter& w) { w.headerSize = 124; }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseDibFile(c.file).ok(), c.accepted);
    WriteFile("PICTURE.BMP", c.file);
    const auto loaded = LoadDib("C:\\PICTURE.BMP");
    ASSERT_EQ(loaded.has_value(), c.accepted);
    if (loaded) {
      // Equal blocks also show that LoadDib drops the bytes past the stated size, just as the
      // in-memory parser does.
      EXPECT_EQ(loaded->block, ParseDibFile(c.file)->block);
    }
  }
  EXPECT_FALSE(LoadDib("C:\\MISSING.BMP"));
  EXPECT_FALSE(LoadDib("C:\\"));
}

// ---------------------------------------------------------------------------------------------
// The colour table and the bits
// ---------------------------------------------------------------------------------------------

TEST(DibLayoutTest, TheBitsFollowTheColourTable) {
  // The result is dereferenced unchecked, so a row added below must be a file that ParseDibFile
  // accepts.
  const auto layout = [](BmpWriter w) { return ReadDibLayout(*ParseDibFile(w.Bytes())); };
  struct Case {
    const char* what;
    BmpWriter writer;
    int width, height, colorCount, entrySize;
    // Written as header plus table: 40 + 1024 is 256 entries of 4 bytes, 12 + 768 is 256 entries
    // of 3. In the 16-byte header's row the table is filled with 7s because offset 32, where a
    // longer header keeps its colours used, falls inside it; reading it there would give 0x0707 =
    // 1799 instead of 16.
    std::uint64_t bitsOffset;
  } const cases[] = {
      {"640 by 480, 8 bits, colours used 0", {.width = 640, .height = 480, .bitCount = 8}, 640, 480, 256, 4, 40 + 1024},
      {"24 bits: no table", {.bitCount = 24}, 2, 2, 0, 4, 40},
      {"colours used 300", {.bitCount = 8, .colorsUsed = 300}, 2, 2, 300, 4, 40 + 1200},
      {"colours used 5 at 4 bits", {.bitCount = 4, .colorsUsed = 5}, 2, 2, 5, 4, 40 + 20},
      {"colours used: its low 16 bits", {.bitCount = 8, .colorsUsed = 0x10003}, 2, 2, 3, 4, 40 + 12},
      {"16 bits per pixel: no table", {.bitCount = 16}, 2, 2, 0, 4, 40},
      {"1 bit", {.bitCount = 1}, 2, 2, 2, 4, 48},
      {"core header, 8 bits", {.headerSize = 12, .width = 3, .height = 5, .bitCount = 8}, 3, 5, 256, 3, 12 + 768},
      {"core header, 24 bits", {.headerSize = 12, .bitCount = 24}, 2, 2, 0, 3, 12},
      {"a 16-byte header has no colours used", {.headerSize = 16, .bitCount = 4, .table = std::vector<std::uint8_t>(64, 7)},
       2, 2, 16, 4, 16 + 64},
      {"width and height: low 16 bits", {.width = 0x10005, .height = 0x20006}, 5, 6, 0, 4, 40},
      {"a top-down picture keeps its sign", {.height = -3}, 2, -3, 0, 4, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DibLayout l = layout(c.writer);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.colorCount, c.colorCount);
    EXPECT_EQ(l.tableEntrySize, c.entrySize);
    EXPECT_EQ(l.bitsOffset, c.bitsOffset);
  }

  // A header size far past the block (the rest of the header is a 40-byte one of 8 bits).
  auto bytes = BmpWriter{.bitCount = 8}.Bytes();
  // Bytes 14 to 17 of the file are the first four of the block, the header size in little-endian
  // order. The value passes the acceptance rule, which sets no upper limit.
  bytes[14] = 0x00, bytes[15] = 0xFF, bytes[16] = 0xFF, bytes[17] = 0xFF;
  const DibLayout l = ReadDibLayout(*ParseDibFile(bytes));
  EXPECT_EQ(l.headerSize, 0xFFFFFF00u);
  // In 32 bits the sum would come round to 0x300 = 768, a small and plausible offset.
  EXPECT_EQ(l.bitsOffset, 0xFFFFFF00ull + 1024);  // no 32-bit wrap
  EXPECT_EQ(Drawn(*ParseDibFile(bytes), 0, 0).size(), 1u);  // a palette, and no bits to draw
}

TEST(DibDrawTest, ThePaletteComesFromTheTableAndGoesAfterTheDrawing) {
  // 4 bits, colours used 3: a palette of three entries, and bits right after them.
  BmpWriter w{.width = 3, .height = 1, .bitCount = 4, .colorsUsed = 3};
  w.table = {0x10, 0x20, 0x30, 0, /**/ 0x40, 0x50, 0x60, 0, /**/ 0x70, 0x80, 0x90, 0};  // blue, green, red
  // The high half of a byte is the left pixel: 0x01 holds pixels 0 and 1, 0x20 holds pixel 2 and
  // an unused half. Two zero bytes fill the row up to 4.
  w.bits = {0x01, 0x20, 0, 0};  // pixels 0, 1, 2
  const auto dib = ParseDibFile(w.Bytes());
  ASSERT_TRUE(dib);

  Recorder recorder;
  const gdi::HDC dc = gdi::CreateDrawingContext(recorder);
  // Counted once the context exists, so that only what DrawDib leaves behind can change the
  // number.
  const std::size_t objects = gdi::LiveObjectCount();
  // Selecting the null palette makes it the one DrawDib finds and has to put back; the second
  // SelectPalette below returns whatever is selected by then.
  const gdi::HPALETTE before = gdi::SelectPalette(dc, gdi::HPALETTE{}, false);
  DrawDib(*dib, dc, 0, 0, 3, 1);
  EXPECT_EQ(gdi::LiveObjectCount(), objects);          // the palette is deleted
  EXPECT_EQ(gdi::SelectPalette(dc, before, false), gdi::HPALETTE{});  // and the previous one is back
  gdi::DeleteDrawingContext(dc);

  ASSERT_EQ(recorder.ops.size(), 2u);
  EXPECT_EQ(recorder.ops[0].kind, gdi::DrawKind::kPalette);
  EXPECT_EQ(recorder.ops[0].paletteSize, 3);
  const auto& pixels = recorder.ops[1].image->pixels;
  // Table entries are stored blue first, so 10 20 30 becomes red 30, green 20, blue 10 under an
  // opaque alpha byte.
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFF302010u, 0xFF605040u, 0xFF908070u}));
}

TEST(DibDrawTest, DamagedTablesAndBitsDrawWithoutReadingPastTheBlock) {
  struct Case {
    const char* what;
    BmpWriter writer;
    // 0 stands for no palette operation. 65535 colours are above the limit of 256, so that row has
    // none, while 200 entries missing from the block still make a full palette of 200.
    int paletteSize;
  } const cases[] = {
      // The table and the bits lie past the block: the palette's missing entries are black.
      {"colours used 200 in a short file", {.bitCount = 8, .colorsUsed = 200, .bits = {}}, 200},
      {"colours used 65535", {.bitCount = 8, .colorsUsed = 0xFFFF}, 0},
      {"core header with no table", {.headerSize = 12, .bitCount = 8, .bits = {1}}, 256},
      {"a huge width", {.width = 30000, .height = 30000, .bitCount = 24}, 0},
      {"a negative height", {.height = -2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dib = ParseDibFile(c.writer.Bytes());
    ASSERT_TRUE(dib);
    const auto ops = Drawn(*dib, 0, 0);
    // A picture with no bits may leave nothing recorded, so the list is checked for being empty
    // before its first entry is read.
    const bool palette = !ops.empty() && ops[0].kind == gdi::DrawKind::kPalette;
    EXPECT_EQ(palette ? ops[0].paletteSize : 0, c.paletteSize);
  }
}

}  // namespace
}  // namespace ui
