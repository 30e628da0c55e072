// zlib as an outside producer: its dynamic-block streams of real files, converted to 16-bit units,
// must decode to the original bytes exactly.
#include <gtest/gtest.h>

#include <cstdint>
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

namespace inflate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error; RealFiles then drops it
// by its size.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ZlibOracleTest : public ::testing::Test {
 protected:
  // The engine has to be started before DecompressMemory can be used, and TearDown cleans it up
  // again, so each test begins with a fresh start.
  void SetUp() override {
    DecompressRequest start;
    start.opCode = kDecompressStart;
    start.startFlags = 2;
    ASSERT_EQ(DecompressDispatch(&start), 0);
  }
  void TearDown() override { TheDecompressEngine().CleanUp(); }

  // Decodes zlib's stream of `data` at each level; returns how many streams were all dynamic.
  int CheckAllLevels(const Bytes& data, const std::string& what) {
    int checked = 0;
    for (const int level : {1, 6, 9}) {
      const Bytes raw = zlib_oracle::RawDeflate(data, level);
      const auto stream = zlib_oracle::ToUnitStream(raw);
      // A refused stream is not a failure here, only left out of the count. The callers must
      // therefore demand a minimum count, or a test could pass without having decoded anything.
      if (!stream) continue;
      Bytes out;
      EXPECT_EQ(DecompressMemory(*stream, out), 0) << what << " level " << level;
      EXPECT_TRUE(out == data) << what << " level " << level;
      ++checked;
    }
    return checked;
  }
};

TEST_F(ZlibOracleTest, RealFiles) {
  std::vector<std::filesystem::path> paths = {"/proc/self/exe", "/bin/bash", "/usr/share/common-licenses/GPL-3",
                                              "/usr/share/common-licenses/Apache-2.0", "/etc/services"};
  // Without the variable only the system files are tried.
  if (const char* source = std::getenv("UQARN_SOURCE_DIR")) {
    for (const char* file : {"inflate/stream_decoder.cpp", "inflate/decompress_engine_test.cpp", "CMakeLists.txt"}) {
      paths.push_back(std::filesystem::path(source) / file);
    }
  }
  std::size_t bytesChecked = 0;
  int streams = 0;
  for (const auto& path : paths) {
    Bytes data = ReadFile(path);
    // Drops files that are absent on this machine and those so short that zlib may well choose a
    // fixed block.
    if (data.size() < 1000) continue;
    // At most 2 MiB of a file is used, which bounds the time spent on a large executable.
    if (data.size() > (1u << 21)) data.resize(1u << 21);
    const int checked = CheckAllLevels(data, path.string());
    streams += checked;
    bytesChecked += data.size() * static_cast<std::size_t>(checked);
  }
  // Five system files at three levels give at most 15 streams, or 24 with the three source files.
  // Twelve therefore leaves room for a missing file or a few refused streams.
  EXPECT_GE(streams, 12);
  EXPECT_GE(bytesChecked, 1000000u);
}

TEST_F(ZlibOracleTest, ShapedData) {
  // The fixed seed makes a failure repeatable with the same standard library; the generator's
  // sequence is standardised, but that of the geometric distribution is not.
  std::mt19937 random(12345);
  struct Shape {
    const char* what;
    Bytes data;
  };
  std::vector<Shape> shapes;
  // Bytes with a steep geometric distribution: codes of up to 15 bits, so second-level tables.
  {
    Bytes data(300000);
    std::geometric_distribution<int> geometric(0.35);
    // The clamp comes before the cast, so a rare value above 255 becomes 255 instead of wrapping
    // round to a small, frequent one.
    for (auto& byte : data) byte = static_cast<std::uint8_t>(std::min(geometric(random), 255));
    shapes.push_back({"geometric bytes", data});
  }
  // Long runs of one byte (distance 1), short periods (distances 2 to 7) and far repeats.
  {
    Bytes data;
    while (data.size() < 400000) {
      const unsigned kind = random() % 4;
      const unsigned length = 1 + random() % 3000;
      if (kind == 0) {
        data.insert(data.end(), length, static_cast<std::uint8_t>(random()));
      } else if (kind == 1) {
        const unsigned period = 2 + random() % 6;
        // A period of 3 gives "abcabc...", which a match at distance 3 can continue for the rest
        // of the piece.
        for (unsigned i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>('a' + i % period));
      } else if (kind == 2 && data.size() > 40000) {
        // The source lies 32768 down to 31769 bytes back, at the far edge of DEFLATE's window. The
        // size test keeps the subtraction from going below zero; until there is enough data this
        // kind falls through to random bytes. The data grows by one byte per step, so from + i
        // stays inside it even when length is large.
        const std::size_t from = data.size() - 32768 + random() % 1000;
        for (unsigned i = 0; i < length; ++i) data.push_back(data[from + i]);
      } else {
        for (unsigned i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(random()));
      }
    }
    shapes.push_back({"runs, periods and far repeats", data});
  }
  // Almost incompressible bytes: long stretches of literals.
  {
    Bytes data(200000);
    // With 200 equally likely values a byte carries about 7.64 bits, so Huffman coding still saves
    // a little and zlib has a reason to prefer dynamic blocks to stored ones.
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random() % 200);
    shapes.push_back({"random bytes", data});
  }
  for (const Shape& shape : shapes) {
    EXPECT_GE(CheckAllLevels(shape.data, shape.what), 1) << shape.what;
  }
}

TEST(ZlibOracleConverterTest, RefusesStreamsWithOtherBlocks) {
  const std::string hello = "hello, hello";
  // For twelve bytes the code tables of a dynamic block would cost more than they save, so zlib
  // takes the fixed code.
  const Bytes raw = zlib_oracle::RawDeflate(Bytes(hello.begin(), hello.end()), 9);
  EXPECT_EQ(zlib_oracle::BlockTypes(raw), std::vector<int>({1}));  // a fixed block
  EXPECT_FALSE(zlib_oracle::ToUnitStream(raw));
  // Level 0 only stores, and 1000 bytes fit into one stored block, whose limit is 65535.
  EXPECT_EQ(zlib_oracle::BlockTypes(zlib_oracle::RawDeflate(Bytes(1000, 'x'), 0)), std::vector<int>({0}));
}

}  // namespace
}  // namespace inflate
