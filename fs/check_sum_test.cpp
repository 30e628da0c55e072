// Tests of the CRC-32: the running register's contract, and every routine against the
// byte-at-a-time definition and against zlib's crc32 as an outside control, over all lengths and
// alignments.
#include "fs/check_sum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace fs {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

std::uint32_t ZlibRegister(std::uint32_t reg, std::span<const std::uint8_t> data) {
  // zlib takes and returns the finished (inverted) form.
  return static_cast<std::uint32_t>(
             crc32(reg ^ 0xFFFFFFFFu, data.data(), static_cast<uInt>(data.size()))) ^
         0xFFFFFFFFu;
}

TEST(CheckSumTest, KnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},                                             // nothing fed
      {"a", 0xE8B7BE43},                                            // one byte
      {"123456789", 0xCBF43926},                                    // the check value
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},  // several chunks' worth
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32(Bytes(c.text)), c.crc) << c.text;
  }
}

TEST(CheckSumTest, BlocksShareTheRunningRegister) {
  CheckSum sum;
  EXPECT_EQ(sum.CheckSumBlock(nullptr, 0), 0u);  // reset alone
  EXPECT_EQ(sum.CheckSumBlock("123456789", 9), 0xCBF43926u);

  EXPECT_EQ(sum.CheckSumBlock(nullptr, 123), 0u);  // the count is ignored on reset
  EXPECT_EQ(sum.CheckSumBlock("1234", 4), Crc32(Bytes("1234")));
  EXPECT_EQ(sum.CheckSumBlock("56789", 5), 0xCBF43926u);
  // A count of 0 leaves the register alone and returns its finished form.
  EXPECT_EQ(sum.CheckSumBlock("ignored", 0), 0xCBF43926u);
  // A new checksum after a reset does not see the old one.
  sum.CheckSumBlock(nullptr, 0);
  EXPECT_EQ(sum.CheckSumBlock("123456789", 9), 0xCBF43926u);
}

TEST(CheckSumTest, TheTwoInstancesAreIndependent) {
  CheckSum& update = UpdateCheckSum();
  CheckSum& patch = PatchCheckSum();
  ASSERT_NE(&update, &patch);
  update.CheckSumBlock(nullptr, 0);
  update.CheckSumBlock("1234", 4);
  patch.CheckSumBlock(nullptr, 0);  // in the middle of the other's checksum
  patch.CheckSumBlock("abc", 3);
  EXPECT_EQ(update.CheckSumBlock("56789", 5), 0xCBF43926u);
  EXPECT_EQ(patch.CheckSumBlock("", 0), 0x352441C2u);  // "abc"
  update.CheckSumBlock(nullptr, 0);
  patch.CheckSumBlock(nullptr, 0);
}

TEST(CheckSumTest, LargeBlocksAcrossA64KiBBoundaryInPieces) {
  // One block as large as the patch engine feeds, starting just below a 64 KiB boundary of
  // memory; then the same bytes in pieces of many sizes.
  constexpr std::size_t kBoundary = 0x10000;
  constexpr std::uint32_t kBlock = 360448;
  const std::vector<std::uint8_t> data = RandomBytes(kBlock, 1);
  auto* arena = static_cast<std::uint8_t*>(std::aligned_alloc(kBoundary, 8 * kBoundary));
  ASSERT_NE(arena, nullptr);
  std::uint8_t* start = arena + kBoundary - 3;
  std::copy(data.begin(), data.end(), start);
  const std::uint32_t expected = ZlibRegister(0xFFFFFFFF, data) ^ 0xFFFFFFFFu;

  CheckSum sum;
  sum.CheckSumBlock(nullptr, 0);
  EXPECT_EQ(sum.CheckSumBlock(start, kBlock), expected);

  sum.CheckSumBlock(nullptr, 0);
  std::uint32_t last = 0;
  std::mt19937 random(2);
  for (std::uint32_t at = 0; at < kBlock;) {
    const std::uint32_t piece = std::min<std::uint32_t>(random() % 5000, kBlock - at);
    last = sum.CheckSumBlock(start + at, piece);
    at += piece;
  }
  EXPECT_EQ(last, expected);
  std::free(arena);
}

TEST(CheckSumTest, EveryRoutineMatchesTheDefinitionAtEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> data = RandomBytes(2048 + 64, 3);
  const bool carryless = Crc32HasCarrylessMultiply();
  std::mt19937 random(4);
  for (std::size_t offset = 0; offset < 64; ++offset) {
    for (std::size_t length = 0; offset + length <= data.size(); ++length) {
      const std::span<const std::uint8_t> piece(data.data() + offset, length);
      const std::uint32_t reg = static_cast<std::uint32_t>(random());
      const std::uint32_t expected = Crc32UpdateBytewise(reg, piece);
      ASSERT_EQ(ZlibRegister(reg, piece), expected) << offset << " " << length;
      ASSERT_EQ(Crc32UpdateSliced(reg, piece), expected) << offset << " " << length;
      ASSERT_EQ(Crc32Update(reg, piece), expected) << offset << " " << length;
      if (carryless) {
        ASSERT_EQ(Crc32UpdateCarryless(reg, piece), expected) << offset << " " << length;
      }
    }
  }
}

TEST(CheckSumTest, CarrylessMatchesZlibOnLongAndPatternedInput) {
  // Long inputs take many rounds of the wide loop; all-zero and all-one bytes catch constants that
  // are right only for random data.
  const std::size_t lengths[] = {1 << 20, (1 << 20) + 127, 3 * 128 * 1024 + 15};
  for (std::size_t length : lengths) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::vector<std::uint8_t> data =
          pattern == 0 ? RandomBytes(length, 5)
                       : std::vector<std::uint8_t>(length, pattern == 1 ? 0x00 : 0xFF);
      EXPECT_EQ(Crc32Update(0xFFFFFFFF, data), ZlibRegister(0xFFFFFFFF, data))
          << length << " " << pattern;
      EXPECT_EQ(Crc32UpdateCarryless(0x12345678, data), ZlibRegister(0x12345678, data))
          << length << " " << pattern;
    }
  }
}

}  // namespace
}  // namespace fs
