// Icon groups and the decoding of icon images of every depth a 16-bit module may hold.
#include "platform/module/icon.h"

#include <gtest/gtest.h>

namespace platform::module {
namespace {

// An 8 x 2 icon image at `bits` per pixel: row 0 (the top) holds colours c0..c7 of `colours`,
// row 1 is all colour 1; the mask makes the top row's last pixel transparent.
std::vector<std::uint8_t> Image(int bits, const std::vector<std::uint32_t>& palette = {}) {
  std::vector<std::uint8_t> out;
  auto u16 = [&](std::uint16_t v) { out.push_back(v & 0xFF), out.push_back(v >> 8); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(40), u32(8), u32(4), u16(1), u16(static_cast<std::uint16_t>(bits)), u32(0), u32(0), u32(0), u32(0);
  u32(static_cast<std::uint32_t>(palette.size())), u32(0);
  for (std::uint32_t rgb : palette) u32(rgb);  // stored as blue, green, red, 0
  const int stride = ((8 * bits + 31) / 32) * 4;
  std::vector<std::vector<std::uint8_t>> rows(2, std::vector<std::uint8_t>(stride, 0));
  auto set = [&](int row, int x, std::uint32_t value) {
    if (bits >= 24) {
      for (int i = 0; i < bits / 8; ++i) rows[row][x * bits / 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    } else {
      int bit = x * bits;
      rows[row][bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
    }
  };
  for (int x = 0; x < 8; ++x) {
    set(0, x, bits >= 24 ? 0xFF102030u : static_cast<std::uint32_t>(x % palette.size()));
    set(1, x, bits >= 24 ? 0x80405060u : 1u);
  }
  // Bitmaps are stored bottom-up: row 1 first.
  out.insert(out.end(), rows[1].begin(), rows[1].end());
  out.insert(out.end(), rows[0].begin(), rows[0].end());
  u32(0);           // mask of row 1: all opaque
  u32(0x00000001);  // mask of row 0: its first byte 0x01, the bit of pixel 7 (transparent)
  return out;
}

TEST(IconTest, DecodesEveryDepthWithItsMask) {
  const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  struct Case {
    int bits;
    std::uint32_t topLeft, top2, bottom;  // expected 0xAARRGGBB
  };
  const Case cases[] = {
      {1, 0xFF000000, 0xFF000000, 0xFFFF0000},  // two-colour palette: index 0 black, 1 red
      {4, 0xFF000000, 0xFF00FF00, 0xFFFF0000},
      {8, 0xFF000000, 0xFF00FF00, 0xFFFF0000},
      {24, 0xFF102030, 0xFF102030, 0xFF405060},  // no alpha: opaque
      {32, 0xFF102030, 0xFF102030, 0x80405060},  // its own alpha
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> pal = c.bits == 1 ? std::vector<std::uint32_t>{0x000000, 0xFF0000}
                                     : c.bits <= 8 ? palette
                                                   : std::vector<std::uint32_t>{};
    auto image = DecodeIconImage(Image(c.bits, pal));
    ASSERT_TRUE(image) << c.bits << ": " << image.error();
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels[0], c.topLeft) << c.bits;
    EXPECT_EQ(image->pixels[2], c.top2) << c.bits;
    EXPECT_EQ(image->pixels[8], c.bottom) << c.bits;
    EXPECT_EQ(image->pixels[7] >> 24, 0u) << c.bits << ": masked pixel must be transparent";
  }
}

TEST(IconTest, RefusesBadImages) {
  const std::vector<std::uint32_t> palette = {0, 1, 2, 3};
  auto good = Image(4, palette);
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(DecodeIconImage(std::span(good).first(size))) << "cut to " << size;
  }
  auto put32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  EXPECT_FALSE(DecodeIconImage(put32(good, 4, 0xFFFFFFF8)));  // negative width
  EXPECT_FALSE(DecodeIconImage(put32(good, 8, 3)));           // odd height: no room for the mask
  EXPECT_FALSE(DecodeIconImage(put32(good, 16, 1)));          // compressed
  EXPECT_FALSE(DecodeIconImage(put32(good, 32, 17)));         // more colours than 4 bits index
  EXPECT_FALSE(DecodeIconImage(put32(good, 0, 0x7FFFFFFF)));  // header size past the end
}

TEST(IconTest, GroupListsImagesAndTheBestSizeIsChosen) {
  std::vector<std::uint8_t> data = {0, 0, 1, 0, 3, 0};
  auto entry = [&](std::uint8_t w, std::uint16_t bits, std::uint16_t id) {
    std::uint8_t e[14] = {
        w, w, 0, 0, 1, 0, static_cast<std::uint8_t>(bits), 0, 0x10, 0, 0, 0, static_cast<std::uint8_t>(id), 0};
    data.insert(data.end(), e, e + 14);
  };
  entry(16, 8, 1), entry(32, 4, 2), entry(32, 8, 3);
  auto group = ParseIconGroup(data);
  ASSERT_TRUE(group) << group.error();
  ASSERT_EQ(group->entries.size(), 3u);
  EXPECT_EQ(group->entries[1].bytesInRes, 16u);
  EXPECT_EQ(ChooseIconEntry(*group, 32)->id, 3);  // the right size, most colours
  EXPECT_EQ(ChooseIconEntry(*group, 16)->id, 1);
  data[4] = 4;  // claims a fourth image it does not hold
  EXPECT_FALSE(ParseIconGroup(data));
  data[4] = 3, data[2] = 2;  // a cursor group
  EXPECT_FALSE(ParseIconGroup(data));
}

}  // namespace
}  // namespace platform::module
