// The engine against the reference decoder (inflate/reference/, the decoder before its tables were
// laid out for speed): over real streams, damaged ones and failing callbacks, both must make the
// same calls in the same order (every read request and what it was given, every write and its
// bytes, every progress call and its total) and end with the same status and unpacked size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "inflate/decompress_engine.h"
#include "inflate/reference/decompress_engine.h"
#include "tests/support/test_stream_writer.h"
#include "inflate/zlib_oracle/zlib_oracle.h"
#include "tools/encoder/compress.h"

namespace inflate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where a run's callbacks fail: the n-th read, write or progress call (counted from 1; 0 never).
struct Faults {
  int failRead = 0;
  int shortRead = 0;  // delivers one byte less than asked
  int failWrite = 0;
  int cancelAt = 0;
};

// What one decompress call did, as its callbacks saw it.
struct Trace {
  std::vector<std::string> calls;
  std::int16_t status = 0;
  std::int32_t unpackedSize = -7;

  bool operator==(const Trace&) const = default;
};

// The run the callbacks serve (they get only a handle; one run at a time).
struct Run {
  const Bytes* stream = nullptr;
  std::size_t readAt = 0;
  Faults faults;
  int reads = 0, writes = 0, progresses = 0;
  Trace trace;
};
Run* current = nullptr;

std::uint64_t Fnv(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

std::int16_t TraceRead(std::int16_t handle, std::int32_t& count, void* buffer) {
  Run& run = *current;
  const std::int32_t asked = count;
  ++run.reads;
  const std::size_t left = run.stream->size() - run.readAt;
  std::size_t give = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), left);
  if (run.reads == run.faults.shortRead && give > 0) --give;
  std::copy_n(run.stream->data() + run.readAt, give, static_cast<std::uint8_t*>(buffer));
  run.readAt += give;
  count = static_cast<std::int32_t>(give);
  const std::int16_t status = run.reads == run.faults.failRead ? 5 : 0;
  run.trace.calls.push_back("read h" + std::to_string(handle) + " " + std::to_string(asked) + " got " +
                            std::to_string(give) + " -> " + std::to_string(status));
  return status;
}

std::int16_t TraceWrite(std::int16_t handle, std::int32_t& count, const void* buffer) {
  Run& run = *current;
  ++run.writes;
  const std::int16_t status = run.writes == run.faults.failWrite ? -1 : 0;
  run.trace.calls.push_back("write h" + std::to_string(handle) + " " + std::to_string(count) + " fnv " +
                            std::to_string(Fnv(static_cast<const std::uint8_t*>(buffer), count)) + " -> " +
                            std::to_string(status));
  return status;
}

std::int16_t TraceProgress(DecompressRequest&, std::int32_t written) {
  Run& run = *current;
  ++run.progresses;
  const std::int16_t answer = run.progresses == run.faults.cancelAt ? 1 : 0;
  run.trace.calls.push_back("progress " + std::to_string(written) + " -> " + std::to_string(answer));
  return answer;
}

// One decompress call of `engine` (started) over `stream`, `packedSize` bytes of it.
template <typename Engine>
Trace Decode(Engine& engine, const Bytes& stream, std::int32_t packedSize, const Faults& faults) {
  Run run;
  run.stream = &stream;
  run.faults = faults;
  current = &run;
  DecompressRequest request;
  request.opCode = kDecompressStream;
  request.readProc = TraceRead;
  request.writeProc = TraceWrite;
  request.progressProc = TraceProgress;
  request.packedSize = packedSize;
  request.unpackedSize = -7;
  request.srcFile = 3;
  request.dstFile = 4;
  run.trace.status = engine.Decompress(request);
  run.trace.unpackedSize = request.unpackedSize;
  current = nullptr;
  return run.trace;
}

Bytes ReadFile(const std::filesystem::path& path, std::size_t most) {
  std::ifstream in(path, std::ios::binary);
  Bytes data(std::istreambuf_iterator<char>(in), {});
  if (data.size() > most) data.resize(most);
  return data;
}

class DecoderDifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecompressRequest start;
    start.opCode = kDecompressStart;
    start.startFlags = 2;
    ASSERT_EQ(ours_.Start(start), 0);
    ASSERT_EQ(reference_.Start(start), 0);
  }
  void TearDown() override {
    ours_.CleanUp();
    reference_.CleanUp();
  }

  // Both decoders on one stream; returns the reference's trace.
  Trace Expect(const Bytes& stream, std::int32_t packedSize, const Faults& faults, const std::string& what) {
    const Trace theirs = Decode(reference_, stream, packedSize, faults);
    const Trace mine = Decode(ours_, stream, packedSize, faults);
    EXPECT_EQ(mine.status, theirs.status) << what;
    EXPECT_EQ(mine.unpackedSize, theirs.unpackedSize) << what;
    EXPECT_EQ(mine.calls.size(), theirs.calls.size()) << what;
    for (std::size_t i = 0; i < std::min(mine.calls.size(), theirs.calls.size()); ++i) {
      if (mine.calls[i] != theirs.calls[i]) {
        ADD_FAILURE() << what << ": call " << i << " is " << mine.calls[i] << ", the reference made "
                      << theirs.calls[i];
        break;
      }
    }
    return theirs;
  }
  Trace Expect(const Bytes& stream, const std::string& what) {
    return Expect(stream, static_cast<std::int32_t>(stream.size()), {}, what);
  }

  // Real streams: zlib's at three levels (those all of dynamic blocks) and our encoder's, of files
  // of this machine and of the sources, binaries and text, some larger than the window.
  static std::vector<std::pair<std::string, Bytes>> RealStreams() {
    std::vector<std::filesystem::path> paths = {"/proc/self/exe", "/bin/bash", "/usr/share/common-licenses/GPL-3",
                                                "/etc/services"};
    const std::filesystem::path source = UQARN_SOURCE_DIR;
    for (const char* file : {"inflate/stream_decoder.cpp", "inflate/decompress_engine_test.cpp"}) {
      paths.push_back(source / file);
    }
    std::vector<std::pair<std::string, Bytes>> streams;
    for (const auto& path : paths) {
      const Bytes data = ReadFile(path, 3u << 20);
      if (data.empty()) continue;
      for (const int level : {1, 6, 9}) {
        if (auto units = zlib_oracle::ToUnitStream(zlib_oracle::RawDeflate(data, level))) {
          streams.emplace_back(path.string() + " zlib " + std::to_string(level), std::move(*units));
        }
      }
      streams.emplace_back(path.string() + " ours", tools::encoder::Compress(data));
    }
    return streams;
  }

  DecompressEngine ours_;
  reference::DecompressEngine reference_;
};

TEST_F(DecoderDifferentialTest, RealStreamsWholeCutAndWithFailingCallbacks) {
  const auto streams = RealStreams();
  ASSERT_GE(streams.size(), 12u);
  for (const auto& [what, stream] : streams) {
    const Trace whole = Expect(stream, what);
    EXPECT_EQ(whole.status, 0) << what;
    const auto size = static_cast<std::int32_t>(stream.size());
    // Cut short (the zero bits after the end), odd, and with bytes beyond the stream's length.
    for (const std::int32_t packed : {size - 1, size / 2 + 1, size - 7, 65537, 65536, 3}) {
      if (packed > 0 && packed <= size) Expect(stream, packed, {}, what + " cut to " + std::to_string(packed));
    }
    Bytes longer = stream;
    longer.insert(longer.end(), {0xAB, 0xCD, 0xEF});
    Expect(longer, size + 3, {}, what + " with three bytes after it");
    // Each callback failing at its first, second and last call.
    const int reads = static_cast<int>(std::count_if(whole.calls.begin(), whole.calls.end(),
                                                     [](const std::string& c) { return c.starts_with("read"); }));
    const int writes = static_cast<int>(std::count_if(whole.calls.begin(), whole.calls.end(),
                                                      [](const std::string& c) { return c.starts_with("write"); }));
    for (const int n : {1, 2, reads}) Expect(stream, size, {.failRead = n}, what + " read fails at " + std::to_string(n));
    for (const int n : {1, 2, reads}) Expect(stream, size, {.shortRead = n}, what + " short read " + std::to_string(n));
    for (const int n : {1, 2, writes}) Expect(stream, size, {.failWrite = n}, what + " write fails at " + std::to_string(n));
    for (const int n : {1, 2, writes + 1}) Expect(stream, size, {.cancelAt = n}, what + " cancel at " + std::to_string(n));
  }
}

TEST_F(DecoderDifferentialTest, DamagedStreams) {
  // Flipped bits, runs of damage and random tails in streams of small and large files; each
  // damaged stream ends however the reference ends it: an error, or output of its own.
  std::mt19937 random(20240611);
  const auto streams = RealStreams();
  int damaged = 0;
  for (const auto& [what, stream] : streams) {
    if (stream.size() > 400000) continue;
    for (int i = 0; i < 60; ++i) {
      Bytes copy = stream;
      const std::size_t at = random() % copy.size();
      switch (i % 4) {
        case 0: copy[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
        case 1: copy[at] = static_cast<std::uint8_t>(random()); break;
        case 2:
          for (std::size_t j = at; j < std::min(copy.size(), at + 16); ++j) copy[j] = static_cast<std::uint8_t>(random());
          break;
        case 3:
          for (std::size_t j = at; j < copy.size(); ++j) copy[j] = static_cast<std::uint8_t>(random());
          break;
      }
      Expect(copy, what + " damaged " + std::to_string(i) + " at " + std::to_string(at));
      ++damaged;
    }
  }
  // Streams of random bytes: headers that the decoders refuse at different places.
  for (int i = 0; i < 2000; ++i) {
    Bytes noise(2 + random() % 300);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    if (i % 2) noise[1] = static_cast<std::uint8_t>((noise[1] & ~6u) | 4u);  // a dynamic first block
    Expect(noise, "noise " + std::to_string(i));
  }
  EXPECT_GT(damaged, 500);
}

TEST_F(DecoderDifferentialTest, BlocksAroundTheWindowsEnd) {
  // Random bytes (stored blocks, which leave the write position anywhere, near or past the flush
  // points), then copies of them and of text (dynamic blocks whose matches reach back across the
  // window's end), with failing callbacks too.
  std::mt19937 random(7);
  for (const std::uint32_t fill : {65274u - 3, 65274u, 65535u, 65536u, 65536u + 65270, 40000u}) {
    Bytes data(fill);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
    for (int i = 0; i < 400; ++i) {
      const std::size_t from = data.size() - 1 - random() % std::min<std::size_t>(data.size() - 1, 32000);
      const std::size_t length = 3 + random() % 300;
      for (std::size_t j = 0; j < length; ++j) data.push_back(data[from + j]);
      const std::string text = "word " + std::to_string(random() % 50) + " ";
      data.insert(data.end(), text.begin(), text.end());
    }
    const Bytes stream = tools::encoder::Compress(data);
    const std::string what = "fill " + std::to_string(fill);
    const Trace whole = Expect(stream, what);
    EXPECT_EQ(whole.status, 0) << what;
    const auto size = static_cast<std::int32_t>(stream.size());
    for (const int n : {1, 2, 3}) {
      Expect(stream, size, {.failWrite = n}, what + " write fails at " + std::to_string(n));
      Expect(stream, size, {.cancelAt = n}, what + " cancel at " + std::to_string(n));
    }
  }
}

TEST_F(DecoderDifferentialTest, TheFirstChunkEndsBesideAFlush) {
  // A stored block, then a dynamic block whose symbols end within a few bits of the first
  // chunk's end just as the output reaches the first flush: whether the next chunk is asked for
  // before or after that flush (and before or after a failing call) depends on how far ahead
  // each symbol's decoding looks. Literals 0 to 252 have 8 bits and the other symbols 11 (so
  // that a first level of any width up to 11 bits is used); the number of 11-bit literals and of
  // 13-bit matches (distance 2) set the bit offset of the chunk's end.
  using tests::CanonicalCode;
  using tests::StreamWriter;
  std::vector<unsigned> litLen(277, 8), dist = {1, 2, 2};
  for (unsigned s = 253; s < litLen.size(); ++s) litLen[s] = 11;
  const CanonicalCode litLenCode(litLen), distCode(dist);
  int streams = 0;
  for (unsigned longLiterals = 270; longLiterals <= 300; ++longLiterals) {
    for (unsigned matches = 0; matches < 3; ++matches) {
      StreamWriter writer;
      const std::uint32_t stored = 60000;
      writer.StoredBlock(false, Bytes(stored, 0x5A));
      tests::PlainDynamicHeader(writer, true, litLen, dist);
      std::uint32_t out = stored;
      for (unsigned i = 0; i < longLiterals; ++i, ++out) litLenCode.Write(writer, 254);
      for (unsigned i = 0; i < matches; ++i, out += 3) {
        litLenCode.Write(writer, 257);
        distCode.Write(writer, 1);
      }
      while (out < 65274 + 40) {
        litLenCode.Write(writer, 65);
        ++out;
      }
      litLenCode.Write(writer, 256);
      const Bytes stream = writer.Units();
      const std::string what =
          std::to_string(longLiterals) + " long literals, " + std::to_string(matches) + " matches";
      const auto size = static_cast<std::int32_t>(stream.size());
      EXPECT_EQ(Expect(stream, what).status, 0) << what;
      Expect(stream, size, {.failRead = 2}, what + ", the second read fails");
      Expect(stream, size, {.cancelAt = 1}, what + ", cancelled at the first flush");
      ++streams;
    }
  }
  EXPECT_EQ(streams, 31 * 3);
}

}  // namespace
}  // namespace inflate
