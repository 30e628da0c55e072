// Run-length encoded bits: each code of both encodings, and streams that lie about their counts.
#include "platform/gdi/dib_rle.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::gdi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows as hex, bottom row first, one space between rows: "0102 0304".
std::string Rows(const Bytes& out, std::size_t stride) {
  // Each byte prints high nibble first, so 0x9F reads "9f"; in the 4-bit cases the digits
  // therefore stand in pixel order. The space goes in before bytes stride, 2 * stride and so on,
  // never at the start, and empty output gives an empty string.
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i != 0 && i % stride == 0) text += ' ';
    text += kHex[out[i] >> 4];
    text += kHex[out[i] & 15];
  }
  return text;
}

// A code is a count and a value. A count of 0 makes the next byte an escape: 0 ends the row, 1
// ends the bitmap, 2 is followed by a move right and up, and 3 or more is a number of literal
// pixels. Moving by 3, 1 and then writing one 0xEE puts it in the fourth byte of the second row. A
// row of 5 one-byte pixels is padded to 8 bytes, hence 16 digits.
TEST(DibRleTest, EightBitCodes) {
  struct Case {
    const char* what;
    Bytes bits;
    const char* rows;  // a 5-pixel-wide bitmap of 2 rows: stride 8
  } const cases[] = {
      {"a run, end of row, a run, end", {3, 0x11, 0, 0, 2, 0x22, 0, 1}, "1111110000000000 2222000000000000"},
      {"pixels as they are, padded to an even count", {0, 3, 0xA, 0xB, 0xC, 0, 2, 0xD}, "0a0b0c0d0d000000 0000000000000000"},
      {"a move right and up", {0, 2, 3, 1, 1, 0xEE}, "0000000000000000 000000ee00000000"},
      {"a run past the row's end is cut at it", {9, 0x55, 0, 0, 1, 0x66}, "5555555555000000 6600000000000000"},
      {"no end code: the input's end ends it", {2, 0x77}, "7777000000000000 0000000000000000"},
      {"a move past the top ends it", {0, 2, 0, 9, 1, 0x88}, "0000000000000000 0000000000000000"},
      {"a move cut short", {1, 0x99, 0, 2, 4}, "9900000000000000 0000000000000000"},
      {"pixels as they are, cut short", {0, 6, 1, 2}, "0102000000000000 0000000000000000"},
      {"rows past the last are dropped", {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}, "0100000000000000 0200000000000000"},
      {"a lone byte at the end is ignored", {1, 0x44, 0}, "4400000000000000 0000000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rows(ExpandRleBits(c.bits, 5, 2, 8), 8), c.rows) << c.what;
  }
}

// Here 7 pixels fill 28 of a row's 32 bits, so the last digit of a row is padding and stays 0 even
// when a run of 15 is cut at the edge. A run starts with its high nibble wherever it begins: after
// the single 3, four pixels of 0x45 give 4545, so the row reads 34545.
TEST(DibRleTest, FourBitCodes) {
  struct Case {
    const char* what;
    Bytes bits;
    const char* rows;  // a 7-pixel-wide bitmap of 2 rows: stride 4
  } const cases[] = {
      {"a run alternates the two nibbles", {5, 0x12, 0, 1}, "12121000 00000000"},
      {"a run that starts on an odd pixel", {1, 0x30, 4, 0x45, 0, 1}, "34545000 00000000"},
      {"pixels as they are: odd count, padded", {0, 3, 0xAB, 0xC0, 2, 0xDD, 0, 1}, "abcdd000 00000000"},
      {"a run past the row's end is cut at it", {15, 0x67, 0, 0, 1, 0x80}, "67676760 80000000"},
      {"a move", {0, 2, 2, 1, 2, 0x9F}, "00000000 009f0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rows(ExpandRleBits(c.bits, 7, 2, 4), 4), c.rows) << c.what;
  }
}

// An empty result means refusal, while empty input at a usable size is no refusal: 4 pixels by 1
// row still give 4 zero bytes.
TEST(DibRleTest, OtherDepthsAndEmptySizesGiveNothing) {
  const Bytes bits{2, 1, 0, 1};
  EXPECT_TRUE(ExpandRleBits(bits, 4, 4, 24).empty());
  EXPECT_TRUE(ExpandRleBits(bits, 0, 4, 8).empty());
  EXPECT_TRUE(ExpandRleBits(bits, 4, 0, 8).empty());
  EXPECT_EQ(ExpandRleBits({}, 4, 1, 8), Bytes(4, 0));
}

}  // namespace
}  // namespace platform::gdi
