// The engine's operations, its callbacks and flushes, and hand-written streams for every status
// and boundary of the format.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/status.h"
#include "tests/support/test_stream_writer.h"

namespace inflate {
namespace {

using tests::CanonicalCode;
using tests::PlainDynamicHeader;
using tests::StreamWriter;

using Bytes = std::vector<std::uint8_t>;

// What the callbacks saw during one decompress call.
struct Recording {
  std::vector<std::int32_t> reads;     // counts asked for
  std::vector<std::int32_t> writes;    // counts handed over
  std::vector<std::int32_t> progress;  // totals reported
  Bytes output;
  std::size_t inputPosition = 0;
  Bytes input;
  int cancelAtProgressCall = -1;  // index of the progress call that answers "cancel"
  std::int16_t readStatus = 0;    // returned by every read when non-zero
  std::int16_t writeStatus = 0;
};
Recording* current = nullptr;

std::int16_t RecordRead(std::int16_t handle, std::int32_t& count, void* buffer) {
  EXPECT_EQ(handle, 7);
  current->reads.push_back(count);
  if (current->readStatus != 0) return current->readStatus;
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count),
                                                 current->input.size() - current->inputPosition);
  std::copy_n(current->input.begin() + static_cast<std::ptrdiff_t>(current->inputPosition), take,
              static_cast<std::uint8_t*>(buffer));
  current->inputPosition += take;
  count = static_cast<std::int32_t>(take);
  return 0;
}

std::int16_t RecordWrite(std::int16_t handle, std::int32_t& count, const void* buffer) {
  EXPECT_EQ(handle, 8);
  current->writes.push_back(count);
  if (current->writeStatus != 0) return current->writeStatus;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  current->output.insert(current->output.end(), bytes, bytes + count);
  return 0;
}

std::int16_t RecordProgress(DecompressRequest&, std::int32_t written) {
  current->progress.push_back(written);
  return static_cast<int>(current->progress.size()) - 1 == current->cancelAtProgressCall ? 1 : 0;
}

class DecompressEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecompressRequest start;
    start.opCode = kDecompressStart;
    start.startFlags = 2;
    ASSERT_EQ(DecompressDispatch(&start), 0);
  }
  void TearDown() override { TheDecompressEngine().CleanUp(); }

  // Decompresses `stream` (packedSize = its size unless given) with the recording callbacks.
  std::int16_t Run(const Bytes& stream) { return Run(stream, static_cast<std::int32_t>(stream.size())); }
  std::int16_t Run(const Bytes& stream, std::int32_t packedSize) {
    recording = Recording{};
    recording.input = stream;
    return RunRecorded(packedSize);
  }
  std::int16_t RunRecorded(std::int32_t packedSize) {
    current = &recording;
    request = DecompressRequest{};
    request.opCode = kDecompressStream;
    request.readProc = RecordRead;
    request.writeProc = RecordWrite;
    request.progressProc = RecordProgress;
    request.packedSize = packedSize;
    request.unpackedSize = -99;
    request.srcFile = 7;
    request.dstFile = 8;
    return DecompressDispatch(&request);
  }
  std::string Output() const { return std::string(recording.output.begin(), recording.output.end()); }

  Recording recording;
  DecompressRequest request;
};

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Pattern(std::size_t count) {
  Bytes data(count);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return data;
}

// Literal/length lengths in which the given symbols share a complete code and every other is 0.
std::vector<unsigned> Lengths(std::size_t size, const std::vector<std::pair<unsigned, unsigned>>& symbolLengths) {
  std::vector<unsigned> lengths(size, 0);
  for (auto [symbol, length] : symbolLengths) lengths[symbol] = length;
  return lengths;
}

// ---- Operations ----

TEST(DecompressDispatchTest, OperationsBeforeStartAndUnknownOperations) {
  TheDecompressEngine().CleanUp();
  DecompressRequest request;
  request.opCode = kDecompressStream;
  EXPECT_EQ(DecompressDispatch(&request), kNotStarted);
  request.opCode = kDecompressCleanUp;
  EXPECT_EQ(DecompressDispatch(&request), 0);  // clean up without start

  // Start with neither allocation bit set succeeds without buffers.
  request.opCode = kDecompressStart;
  request.startFlags = 4;
  EXPECT_EQ(DecompressDispatch(&request), 0);
  request.opCode = kDecompressStream;
  EXPECT_EQ(DecompressDispatch(&request), kNotStarted);

  for (const std::uint32_t opCode : {0u, 2u, 5u, 0x10003u, 0x80000001u}) {
    request.opCode = opCode;
    EXPECT_EQ(DecompressDispatch(&request), -1) << opCode;
  }
  EXPECT_FALSE(TheDecompressEngine().Started());  // 0x10001 and 0x80000001 did not start it
}

// ---- Stored blocks ----

TEST_F(DecompressEngineTest, WorkedExampleAbc) {
  const Bytes stream = {0x00, 0x01, 0x00, 0x03, 0xFF, 0xFC, 0x62, 0x61, 0x00, 0x63};
  ASSERT_EQ(Run(stream), 0);
  EXPECT_EQ(Output(), "abc");
  EXPECT_EQ(request.unpackedSize, 3);
  EXPECT_EQ(recording.reads, std::vector<std::int32_t>({10}));
  EXPECT_EQ(recording.progress, std::vector<std::int32_t>({0, 3}));
}

TEST_F(DecompressEngineTest, StoredBlockLayouts) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string expected;
  };
  const Case cases[] = {
      // Odd data is followed by one skipped byte, even data by nothing: "ab" then "c" then "de".
      {"odd and even lengths",
       StreamWriter().StoredBlock(false, {'a', 'b'}).StoredBlock(false, {'c'}).StoredBlock(true, {'d', 'e'}).Units(),
       "abcde"},
      // An empty stored block emits nothing.
      {"length 0", StreamWriter().StoredBlock(false, {}).StoredBlock(true, {'x'}).Units(), "x"},
      // An odd outside length: the last byte is not part of the stream.
      {"odd outside length", [] {
         Bytes s = StreamWriter().StoredBlock(true, {'o', 'k'}).Units();
         s.push_back(0xEE);
         return s;
       }(),
       "ok"},
      // Bits after the final block are ignored, whatever they are.
      {"trailing garbage", [] {
         Bytes s = StreamWriter().StoredBlock(true, {'z'}).Units();
         s.insert(s.end(), {0xFF, 0xFF, 0x12, 0x34});
         return s;
       }(),
       "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(c.stream), 0);
    EXPECT_EQ(Output(), c.expected);
  }
}

TEST_F(DecompressEngineTest, StoredBlockAfterHuffmanDataAlignsToTheUnit) {
  // A dynamic block of n one-bit literals leaves the bit position anywhere in a unit; the stored
  // block after it skips to the next unit boundary, not to the next byte, and skips nothing when
  // its 3-bit header used up the unit exactly. Code: 'A' 1 bit, 'B' 2 bits, 'C' and 256 3 bits.
  const auto litLen = Lengths(257, {{'A', 1}, {'B', 2}, {'C', 3}, {256, 3}});
  const auto dist = Lengths(2, {{0, 1}, {1, 1}});
  const CanonicalCode code(litLen);
  bool sawHeaderEndingAUnit = false;
  for (unsigned literals = 0; literals < 16; ++literals) {
    SCOPED_TRACE(literals);
    StreamWriter w;
    PlainDynamicHeader(w, false, litLen, dist);
    for (unsigned i = 0; i < literals; ++i) code.Write(w, 'A');
    code.Write(w, 256);
    sawHeaderEndingAUnit |= (w.bitCount() + 3) % 16 == 0;
    w.StoredBlock(true, {'s', 't', 'o'});
    ASSERT_EQ(Run(w.Units()), 0);
    EXPECT_EQ(Output(), std::string(literals, 'A') + "sto");
  }
  EXPECT_TRUE(sawHeaderEndingAUnit);
}

TEST_F(DecompressEngineTest, LongStoredBlocks) {
  // LEN above 32,768 and up to 65,535; the second block crosses the window's end.
  const Bytes first = Pattern(40000);
  const Bytes second = Repeat(0x5A, 65535);
  ASSERT_EQ(Run(StreamWriter().StoredBlock(false, first).StoredBlock(true, second).Units()), 0);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(recording.output, expected);
  // One full flush of 65,536 bytes, then the rest at the end.
  EXPECT_EQ(recording.writes, std::vector<std::int32_t>({65536, 40000 + 65535 - 65536}));
}

TEST_F(DecompressEngineTest, ExactlyOneWindowOfStoredOutput) {
  const Bytes data = Pattern(65536);
  ASSERT_EQ(Run(StreamWriter().StoredBlock(false, Bytes(data.begin(), data.begin() + 30000))
                    .StoredBlock(true, Bytes(data.begin() + 30000, data.end()))
                    .Units()),
            0);
  EXPECT_EQ(recording.output, data);
  EXPECT_EQ(recording.writes, std::vector<std::int32_t>({65536}));  // the final flush writes nothing
  EXPECT_EQ(recording.progress, std::vector<std::int32_t>({0, 65536, 65536}));
  EXPECT_EQ(request.unpackedSize, 65536);
}

// ---- Failures of the format ----

TEST_F(DecompressEngineTest, FormatViolations) {
  struct Case {
    const char* what;
    Bytes stream;
    std::int16_t status;
  };
  const auto dist2 = Lengths(2, {{0, 1}, {1, 1}});
  const auto lit4 = Lengths(257, {{'a', 2}, {'b', 2}, {'c', 2}, {256, 2}});
  auto dynamic = [](const std::vector<unsigned>& litLen, const std::vector<unsigned>& dist) {
    StreamWriter w;
    PlainDynamicHeader(w, true, litLen, dist);
    return w;
  };
  const Case cases[] = {
      {"packedSize 0: a non-final stored block with LEN 0 and NLEN 0", {}, kBadStoredLength},
      {"fixed block", StreamWriter().Bits(1, 1).Bits(1, 2).Bits(0, 7).Units(), kBadBlockType},
      {"block type 3", StreamWriter().Bits(1, 1).Bits(3, 2).Units(), kBadBlockType},
      {"NLEN not the complement", StreamWriter().Bits(1, 3).AlignToUnit().Bits(3, 16).Bits(0xFFFD, 16).Units(),
       kBadStoredLength},
      {"HLIT 287", StreamWriter().Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 5).Bits(0, 4).Units(), kBadCodeLengths},
      {"HDIST 31", StreamWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5).Bits(0, 4).Units(), kBadCodeLengths},
      // Literal/length code: three codes of 2 bits leave a quarter unfilled.
      {"incomplete literal/length code", dynamic(Lengths(257, {{'a', 2}, {'b', 2}, {256, 2}}), dist2).Units(),
       kIncompleteCode},
      {"over-subscribed literal/length code",
       dynamic(Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), dist2).Units(), kOversubscribedCode},
      {"lone one-bit distance code", dynamic(lit4, Lengths(1, {{0, 1}})).Units(), kIncompleteCode},
      {"over-subscribed distance code", dynamic(lit4, Lengths(3, {{0, 1}, {1, 1}, {2, 1}})).Units(),
       kOversubscribedCode},
      {"single one-bit literal/length code", dynamic(Lengths(257, {{256, 1}}), dist2).Units(), kIncompleteCode},
      // Code-length code with one 1-bit code: incomplete.
      {"incomplete code-length code",
       StreamWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(1, 3).Bits(0, 3).Bits(0, 3)
           .Bits(0, 3).Units(),
       kIncompleteCode},
      // All code-length lengths zero: an empty code that cannot give the first length.
      {"empty code-length code",
       StreamWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(0, 12).Units(), kInvalidCode},
      // All literal/length lengths zero: an empty code; decoding the first symbol fails.
      {"empty literal/length code", dynamic(Lengths(257, {}), dist2).Units(), kInvalidCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.stream), c.status);
    EXPECT_EQ(request.unpackedSize, -99);  // untouched on failure
  }
}

TEST_F(DecompressEngineTest, LengthSymbolWithEmptyDistanceCode) {
  // Literal 'a', EOB and length symbol 257 (3) share the code; the distance code is empty.
  const auto litLen = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
  StreamWriter w;
  PlainDynamicHeader(w, true, litLen, Lengths(1, {}));
  const CanonicalCode code(litLen);
  code.Write(w, 'a');
  code.Write(w, 257);
  EXPECT_EQ(Run(w.Units()), kInvalidCode);
  // Without the length the empty distance code is never consulted.
  StreamWriter ok;
  PlainDynamicHeader(ok, true, litLen, Lengths(1, {}));
  code.Write(ok, 'a');
  code.Write(ok, 256);
  ASSERT_EQ(Run(ok.Units()), 0);
  EXPECT_EQ(Output(), "a");
}

// Code-length sequences sent with a code-length code that gives every symbol 0 to 18 a code.
class CodeLengthSequence {
 public:
  CodeLengthSequence() {
    // Symbols 0 to 12 get 4-bit codes (13 of 16), 13 to 18 get 5-bit codes (6 of 32): 26/32 + 6/32.
    lengths_.assign(19, 0);
    for (unsigned s = 0; s <= 12; ++s) lengths_[s] = 4;
    for (unsigned s = 13; s <= 18; ++s) lengths_[s] = 5;
  }
  void Header(StreamWriter& w, unsigned hlit, unsigned hdist) const {
    w.Bits(1, 1).Bits(2, 2).Bits(hlit - 257, 5).Bits(hdist - 1, 5).Bits(19 - 4, 4);
    static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (unsigned symbol : kOrder) w.Bits(lengths_[symbol], 3);
  }
  void Symbol(StreamWriter& w, unsigned symbol, unsigned extraBits = 0, unsigned extra = 0) const {
    CanonicalCode(lengths_).Write(w, symbol);
    w.Bits(extra, extraBits);
  }

 private:
  std::vector<unsigned> lengths_;
};

TEST_F(DecompressEngineTest, CodeLengthRepeats) {
  const CodeLengthSequence seq;
  // 257 + 1 lengths: 18 (138 zeros) + 18 (116 zeros) ... then 'a' ... built so that the sequence
  // is zeros up to 'a' (97), lengths 1 for 'a' and 256, and one distance length.
  {
    SCOPED_TRACE("16 at the very start repeats a length of 0");
    StreamWriter w;
    seq.Header(w, 257, 2);
    seq.Symbol(w, 16, 2, 3);       // 6 zeros
    seq.Symbol(w, 18, 7, 91 - 11); // 91 zeros: symbols 0 to 96
    seq.Symbol(w, 1);              // 'a' = 97
    seq.Symbol(w, 18, 7, 127);     // 138 zeros: 98 to 235
    seq.Symbol(w, 17, 3, 7);       // 10 zeros: 236 to 245
    seq.Symbol(w, 17, 3, 7);       // 10 zeros: 246 to 255
    seq.Symbol(w, 1);              // 256
    seq.Symbol(w, 1);              // distance 0
    seq.Symbol(w, 16, 2, 0);       // ... would repeat 1 three times: past the end
    EXPECT_EQ(Run(w.Units()), kBadCodeLengths);
  }
  {
    SCOPED_TRACE("after 17 the previous length is 0; a repeat that ends exactly at the end is fine");
    StreamWriter w;
    seq.Header(w, 257, 3);
    seq.Symbol(w, 18, 7, 97 - 11); // 97 zeros
    seq.Symbol(w, 1);              // 'a'
    seq.Symbol(w, 18, 7, 127);     // 98 to 235
    seq.Symbol(w, 17, 3, 7);       // 236 to 245
    seq.Symbol(w, 17, 3, 7);       // 246 to 255
    seq.Symbol(w, 1);              // 256
    seq.Symbol(w, 17, 3, 0);       // three zeros: distance lengths 0 0 0, exactly to the end
    // The distance code is empty; 'a' then end of block decode fine.
    const CanonicalCode code(Lengths(257, {{'a', 1}, {256, 1}}));
    code.Write(w, 'a');
    code.Write(w, 256);
    ASSERT_EQ(Run(w.Units()), 0);
    EXPECT_EQ(Output(), "a");
  }
  {
    SCOPED_TRACE("18 past the end");
    StreamWriter w;
    seq.Header(w, 257, 1);
    seq.Symbol(w, 18, 7, 127);
    seq.Symbol(w, 18, 7, 127);  // 276 > 258
    EXPECT_EQ(Run(w.Units()), kBadCodeLengths);
  }
}

// ---- Callbacks, flushes and the window ----

// A complete code with every literal, the end of block and every length: literals 9 bits
// (256/512), 256 2 bits (1/4), lengths 257 to 284 7 bits (28/128) and 285 5 bits (1/32); every
// distance: codes 0 and 1 4 bits, the other 28 5 bits.
struct RichCode {
  std::vector<unsigned> litLen = std::vector<unsigned>(286, 0);
  std::vector<unsigned> dist = std::vector<unsigned>(30, 5);
  RichCode() {
    for (unsigned s = 0; s < 256; ++s) litLen[s] = 9;
    litLen[256] = 2;
    for (unsigned s = 257; s < 285; ++s) litLen[s] = 7;
    litLen[285] = 5;
    dist[0] = 4;
    dist[1] = 4;
  }
};

// Writes literals and matches of one dynamic block with RichCode.
class HuffmanWriter {
 public:
  explicit HuffmanWriter(StreamWriter& w, bool final = true) : w_(w), lit_(code_.litLen), dist_(code_.dist) {
    PlainDynamicHeader(w_, final, code_.litLen, code_.dist);
  }
  void Literal(std::uint8_t byte) { lit_.Write(w_, byte); }
  // A match of 3 to 258 bytes at a distance of 1 to 32,768.
  void Match(unsigned length, unsigned distance) {
    static constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr unsigned kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                               33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    unsigned l = 28;
    while (kLengthBase[l] > length) --l;
    if (length == 258) l = 28;
    else if (l == 28) l = 27;
    const unsigned lengthExtra = l < 8 || l == 28 ? 0 : l / 4 - 1;
    lit_.Write(w_, 257 + l);
    w_.Bits(length - kLengthBase[l], lengthExtra);
    unsigned d = 29;
    while (kDistBase[d] > distance) --d;
    const unsigned distExtra = d < 4 ? 0 : d / 2 - 1;
    dist_.Write(w_, d);
    w_.Bits(distance - kDistBase[d], distExtra);
  }
  void End() { lit_.Write(w_, 256); }

 private:
  StreamWriter& w_;
  RichCode code_;
  CanonicalCode lit_;
  CanonicalCode dist_;
};

// Applies literals and matches to `out` as a decoder must.
void ApplyMatch(Bytes& out, unsigned length, unsigned distance) {
  for (unsigned i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
}

TEST_F(DecompressEngineTest, KeepHistoryFlushSizesAndMatchesAcrossIt) {
  // 150,000 bytes of literals and matches: each flush happens when the write position first
  // reaches 65,274 and writes everything but the last 32,768 bytes.
  StreamWriter w;
  HuffmanWriter h(w);
  Bytes expected;
  std::uint32_t seed = 1;
  while (expected.size() < 150000) {
    seed = seed * 1103515245 + 12345;
    if (expected.size() < 300 || seed % 3 != 0) {
      const auto byte = static_cast<std::uint8_t>(seed >> 24);
      h.Literal(byte);
      expected.push_back(byte);
    } else {
      const unsigned length = 3 + (seed >> 8) % 256;
      const unsigned distance = 1 + (seed >> 16) % std::min<std::size_t>(32768, expected.size());
      h.Match(length, distance);
      ApplyMatch(expected, length, distance);
    }
  }
  h.End();
  ASSERT_EQ(Run(w.Units()), 0);
  EXPECT_EQ(recording.output, expected);
  ASSERT_GE(recording.writes.size(), 3u);
  for (std::size_t i = 0; i + 1 < recording.writes.size(); ++i) {
    EXPECT_GE(recording.writes[i], 32506);
    EXPECT_LE(recording.writes[i], 32506 + 257);
  }
  EXPECT_EQ(std::accumulate(recording.writes.begin(), recording.writes.end(), 0), request.unpackedSize);
  // Progress before every flush with the total so far, and once more at the end.
  std::vector<std::int32_t> totals = {0};
  for (std::int32_t count : recording.writes) totals.push_back(totals.back() + count);
  EXPECT_EQ(recording.progress, totals);
}

TEST_F(DecompressEngineTest, HuffmanBlockAfterStoredBlockNearTheWindowEnd) {
  // A stored block leaves the write position between 65,274 and 65,535; the Huffman block after it
  // starts with a literal or with a match that runs past the window's end.
  for (const unsigned storedLength : {65274u, 65400u, 65535u}) {
    for (const bool startWithMatch : {false, true}) {
      SCOPED_TRACE(std::to_string(storedLength) + (startWithMatch ? " match" : " literal"));
      const Bytes stored = Pattern(storedLength);
      StreamWriter w;
      w.StoredBlock(false, stored);
      HuffmanWriter h(w);
      Bytes expected = stored;
      if (startWithMatch) {
        h.Match(258, 1000);
        ApplyMatch(expected, 258, 1000);
      } else {
        h.Literal('L');
        expected.push_back('L');
      }
      h.Match(258, 32768);
      ApplyMatch(expected, 258, 32768);
      h.Literal('E');
      expected.push_back('E');
      h.End();
      ASSERT_EQ(Run(w.Units()), 0);
      EXPECT_EQ(recording.output, expected);
    }
  }
}

TEST_F(DecompressEngineTest, MatchesAcrossTheWindowEndAfterAFullFlush) {
  // A stored block fills the window (one full flush), then a Huffman block's matches reach back
  // across the window's end into the bytes of that block.
  const Bytes stored = Pattern(65536 + 100);
  StreamWriter w;
  w.StoredBlock(false, stored);
  HuffmanWriter h(w);
  Bytes expected = stored;
  const unsigned distances[] = {101, 200, 32768, 5000, 1, 2, 7, 8, 9, 31000};
  for (unsigned i = 0; i < 200; ++i) {
    const unsigned distance = distances[i % 10];
    const unsigned length = 3 + (i * 37) % 256;
    h.Match(length, distance);
    ApplyMatch(expected, length, distance);
  }
  h.End();
  ASSERT_EQ(Run(w.Units()), 0);
  EXPECT_EQ(recording.output, expected);
}

TEST_F(DecompressEngineTest, CancelAtTheFirstFlush) {
  recording = Recording{};
  recording.input = StreamWriter().StoredBlock(true, Pattern(1000)).Units();
  recording.cancelAtProgressCall = 0;
  EXPECT_EQ(RunRecorded(static_cast<std::int32_t>(recording.input.size())), kCancelled);
  EXPECT_TRUE(recording.writes.empty());
  EXPECT_EQ(request.unpackedSize, -99);
}

TEST_F(DecompressEngineTest, CallbackFailuresPassThrough) {
  const Bytes stream = StreamWriter().StoredBlock(false, Pattern(70000)).StoredBlock(true, {'x'}).Units();
  recording = Recording{};
  recording.input = stream;
  recording.readStatus = -1;
  EXPECT_EQ(RunRecorded(static_cast<std::int32_t>(stream.size())), -1);
  recording = Recording{};
  recording.input = stream;
  recording.writeStatus = -37;
  EXPECT_EQ(RunRecorded(static_cast<std::int32_t>(stream.size())), -37);
  EXPECT_EQ(recording.writes, std::vector<std::int32_t>({65536}));
  // The engine stays started after a failure.
  ASSERT_EQ(Run(StreamWriter().StoredBlock(true, {'o', 'k'}).Units()), 0);
  EXPECT_EQ(Output(), "ok");
}

TEST_F(DecompressEngineTest, ReadsStopAtTheStreamAndNeverPassPackedSize) {
  // A stream of about 70,000 bytes followed by 100,000 bytes of something else: the engine reads
  // 65,536 bytes then the rest of the stream, and leaves the input right after it.
  const Bytes stream = StreamWriter().StoredBlock(true, Pattern(69994)).Units();
  recording = Recording{};
  recording.input = stream;
  recording.input.insert(recording.input.end(), 100000, 0xAB);
  ASSERT_EQ(RunRecorded(static_cast<std::int32_t>(stream.size())), 0);
  EXPECT_EQ(recording.reads, std::vector<std::int32_t>({65536, static_cast<std::int32_t>(stream.size()) - 65536}));
  EXPECT_EQ(recording.inputPosition, stream.size());

  // When the container's length runs past the stream's end, a chunk that holds none of the
  // stream's bits is never asked for.
  const Bytes small = StreamWriter().StoredBlock(true, Pattern(100)).Units();
  recording = Recording{};
  recording.input = small;
  recording.input.resize(200000, 0xCD);
  ASSERT_EQ(RunRecorded(200000), 0);
  EXPECT_EQ(recording.reads, std::vector<std::int32_t>({65536}));
  EXPECT_EQ(recording.output, Pattern(100));
}

TEST_F(DecompressEngineTest, ShortOrNegativeInputIsAReadFailure) {
  const Bytes stream = StreamWriter().StoredBlock(true, Pattern(100)).Units();
  // The read callback delivers fewer bytes than the length says the stream has.
  EXPECT_EQ(Run(stream, static_cast<std::int32_t>(stream.size()) + 10), kReadWriteFailure);
  EXPECT_EQ(Run(stream, -5), kReadWriteFailure);
  EXPECT_TRUE(recording.reads.empty());
}

TEST_F(DecompressEngineTest, ZeroBitsAfterTheEndAreBounded) {
  // A code in which literal 'z' is the all-zeros code: once the input ends, zero bits would decode
  // as 'z' for ever. Likewise a stored block cut short.
  const auto litLen = Lengths(257, {{'z', 1}, {256, 1}});
  StreamWriter w;
  PlainDynamicHeader(w, true, litLen, Lengths(2, {{0, 1}, {1, 1}}));
  CanonicalCode(litLen).Write(w, 'z');
  EXPECT_EQ(Run(w.Units()), kReadWriteFailure);
  EXPECT_LE(recording.output.size(), 0u);  // nothing was flushed before the failure

  for (const std::size_t missing : {2000u, 8u}) {
    SCOPED_TRACE(missing);
    Bytes cut = StreamWriter().StoredBlock(true, Pattern(5000)).Units();
    cut.resize(cut.size() - missing);
    EXPECT_EQ(Run(cut), kReadWriteFailure);
  }

  // A sound stream whose last code ends in the last unit still decodes.
  StreamWriter sound;
  PlainDynamicHeader(sound, true, litLen, Lengths(2, {{0, 1}, {1, 1}}));
  for (int i = 0; i < 5; ++i) CanonicalCode(litLen).Write(sound, 'z');
  CanonicalCode(litLen).Write(sound, 256);
  ASSERT_EQ(Run(sound.Units()), 0);
  EXPECT_EQ(Output(), "zzzzz");
}

TEST_F(DecompressEngineTest, MemoryCallbacks) {
  const Bytes data = Pattern(200000);
  const Bytes stream = StreamWriter().StoredBlock(false, Bytes(data.begin(), data.begin() + 65535))
                           .StoredBlock(false, Bytes(data.begin() + 65535, data.begin() + 131070))
                           .StoredBlock(true, Bytes(data.begin() + 131070, data.end()))
                           .Units();
  Bytes out;
  ASSERT_EQ(DecompressMemory(stream, out), 0);
  EXPECT_EQ(out, data);
}

}  // namespace
}  // namespace inflate
