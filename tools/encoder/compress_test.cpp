// Our encoder's streams decode with our engine to the input, keep to the format's rules (even
// length, complete codes, stored blocks aligned), and compare with zlib's best level.
#include "tools/encoder/compress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/zlib_oracle/zlib_oracle.h"
#include "tools/encoder/huffman_code.h"

namespace tools::encoder {
namespace {

using Bytes = std::vector<std::uint8_t>;

class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inflate::DecompressRequest start;
    start.opCode = inflate::kDecompressStart;
    start.startFlags = 2;
    ASSERT_EQ(inflate::DecompressDispatch(&start), 0);
  }
  void TearDown() override { inflate::TheDecompressEngine().CleanUp(); }

  // Compresses and decodes `data`; returns the stream, which must not depend on the number of
  // threads that parsed it.
  Bytes RoundTrip(const Bytes& data, const std::string& what) {
    const Bytes stream = Compress(data);
    EXPECT_TRUE(Compress(data, 1) == stream && Compress(data, 3) == stream) << what << ": differs by threads";
    EXPECT_EQ(stream.size() % 2, 0u) << what;
    Bytes out;
    EXPECT_EQ(inflate::DecompressMemory(stream, out), 0) << what;
    EXPECT_TRUE(out == data) << what;
    return stream;
  }
};

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CompressTest, RoundTripsOfShapedData) {
  std::mt19937 random(7);
  auto randomBytes = [&](std::size_t n, unsigned range) {
    Bytes data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(random() % range);
    return data;
  };
  Bytes runs;
  while (runs.size() < 300000) runs.insert(runs.end(), 1 + random() % 600, static_cast<std::uint8_t>(random() % 4));
  Bytes text;
  const std::string words[] = {"update ", "file ", "the ", "window ", "of ", "stream ", "\n"};
  while (text.size() < 200000) {
    const std::string& word = words[random() % 7];
    text.insert(text.end(), word.begin(), word.end());
  }
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two bytes", {0x00, 0xFF}},
      {"one byte repeated", Bytes(100000, 0x61)},
      {"incompressible, odd length (stored blocks)", randomBytes(200001, 256)},
      {"incompressible, exactly 65,535 bytes", randomBytes(65535, 256)},
      {"two symbols only", randomBytes(50000, 2)},
      {"runs", runs},
      {"words", text},
  };
  for (const auto& c : cases) RoundTrip(c.data, c.what);
}

TEST_F(CompressTest, RealFilesAndTheirSizeAgainstZlib) {
  std::vector<std::filesystem::path> paths = {"/bin/bash", "/usr/share/common-licenses/GPL-3", "/etc/services"};
  std::size_t ours = 0;
  std::size_t zlib = 0;
  for (const auto& path : paths) {
    Bytes data = ReadFile(path);
    if (data.size() > (1u << 20)) data.resize(1u << 20);
    if (data.empty()) continue;
    ours += RoundTrip(data, path.string()).size();
    zlib += zlib_oracle::RawDeflate(data, 9).size();
  }
  ASSERT_GT(zlib, 0u);
  // A loose bound that catches a broken parse or block choice; bench_deflate measures the figure.
  EXPECT_LT(static_cast<double>(ours), 1.05 * static_cast<double>(zlib));
}

TEST_F(CompressTest, StoredBlocksAreAlignedToUnits) {
  // Incompressible data is stored: the first unit carries BFINAL/BTYPE 0 and LEN follows in the
  // next unit, the data bytes stand swapped in pairs, and the odd last byte is followed by the
  // skipped byte.
  const Bytes data = {0x9A, 0x1F, 0xC3};
  const Bytes stream = RoundTrip(data, "three bytes");
  EXPECT_EQ(stream, Bytes({0x00, 0x01, 0x00, 0x03, 0xFF, 0xFC, 0x1F, 0x9A, 0x00, 0xC3}));
}

// Under a limit the stream is the same, or nothing once it passes the limit, however many blocks
// each wave of threads parses.
TEST(CompressWithinTest, TheSameStreamOrNothingPastTheLimit) {
  std::mt19937 random(5);
  Bytes data(12 * 65536 + 123);  // waves of 1, 2, 4 and 5 blocks on four threads
  for (auto& b : data) b = static_cast<std::uint8_t>(random() % 64);
  const Bytes whole = Compress(data);
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_TRUE(CompressWithin(data, whole.size(), threads) == whole) << threads;
    EXPECT_FALSE(CompressWithin(data, whole.size() - 200, threads)) << threads;
    EXPECT_FALSE(CompressWithin(data, 10, threads)) << threads;
  }
}

// Drained in pieces as it is written, the stream is the same bytes in the same order: its units
// swapped whole across the pieces, stored blocks (of incompressible bytes, several pieces long)
// and coded ones alike.
TEST(CompressWithinTest, ADrainedStreamIsTheSameStream) {
  std::mt19937 random(6);
  Bytes data(3 * 1048576 + 77);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i < 1500000 ? random() : random() % 16);
  }
  const Bytes whole = Compress(data);
  for (const unsigned threads : {1u, 4u}) {
    Bytes drained;
    std::size_t pieces = 0;
    const auto drain = [&](std::span<const std::uint8_t> piece) {
      drained.insert(drained.end(), piece.begin(), piece.end());
      ++pieces;
    };
    EXPECT_TRUE(CompressTo(data, UINT64_MAX, threads, {}, drain));
    EXPECT_TRUE(drained == whole) << threads;
    EXPECT_GT(pieces, 1u);
    drained.clear();
    EXPECT_FALSE(CompressTo(data, whole.size() / 2, threads, {}, drain)) << threads;
  }
}

TEST(HuffmanCodeTest, LimitedLengthsAreCompleteAndOptimal) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> frequencies;
    unsigned maxBits;
    std::vector<std::uint8_t> lengths;
  };
  const Case cases[] = {
      {"one used symbol gets a partner", {0, 5, 0}, 15, {1, 1, 0}},
      {"no used symbol", {0, 0, 0}, 15, {1, 1, 0}},
      {"plain Huffman", {1, 1, 2, 4}, 15, {3, 3, 2, 1}},
      // Fibonacci weights want a 5-bit code; limited to 3 bits it becomes flatter.
      {"limited", {1, 1, 2, 3, 5, 8}, 3, {3, 3, 3, 3, 2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LimitedCodeLengths(c.frequencies, c.maxBits), c.lengths) << c.what;
  }
  // Steep frequencies over a whole literal/length alphabet stay within 15 bits and fill the code.
  std::vector<std::uint32_t> steep(286);
  for (std::size_t i = 0; i < steep.size(); ++i) steep[i] = 1u << std::min<std::size_t>(i / 9, 30);
  const auto lengths = LimitedCodeLengths(steep, 15);
  double kraft = 0;
  for (const std::uint8_t length : lengths) {
    ASSERT_GE(length, 1);
    ASSERT_LE(length, 15);
    kraft += 1.0 / static_cast<double>(1u << length);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
}

}  // namespace
}  // namespace tools::encoder
