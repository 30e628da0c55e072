// The encoder's parse: hash chains over a 32 KiB window and lazy matching, cut into blocks.
//
// Every position is entered in a hash chain of its first three bytes. At each position the chain
// is searched for the longest match; a match is taken only if the match found at the next
// position is not longer (lazy evaluation), and a match of three bytes that reaches back more
// than 4 KiB is not worth its distance code. Blocks end after a fixed number of symbols; each is
// written as a dynamic or a stored block, whichever is shorter.
#include "tools/encoder/compress.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/encoder/bit_writer.h"
#include "tools/encoder/block_writer.h"

namespace tools::encoder {

namespace {

constexpr std::int32_t kWindow = 32768;
constexpr std::int32_t kMinMatch = 3;
constexpr std::int32_t kMaxMatch = 258;
constexpr unsigned kHashBits = 16;
constexpr std::int32_t kMaxChain = 4096;
constexpr std::int32_t kGoodMatch = 32;   // past this, search a quarter of the chain
constexpr std::int32_t kTooFar = 4096;    // a 3-byte match further back than this is dropped
constexpr std::size_t kBlockSymbols = 16384;

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> data)
      : data_(data), head_(std::size_t{1} << kHashBits, -1), prev_(kWindow, -1) {}

  // Enters `pos` in its chain (positions are entered in increasing order).
  void Insert(std::int32_t pos) {
    if (pos + kMinMatch > static_cast<std::int32_t>(data_.size())) return;
    const std::uint32_t h = Hash(pos);
    prev_[pos & (kWindow - 1)] = head_[h];
    head_[h] = pos;
  }

  // The longest match at `pos` longer than `better` among the positions already entered; returns
  // its length (0 if none) and sets `distance`.
  std::int32_t Longest(std::int32_t pos, std::int32_t better, std::int32_t& distance) const {
    const auto size = static_cast<std::int32_t>(data_.size());
    const std::int32_t maxLength = std::min(kMaxMatch, size - pos);
    if (maxLength < kMinMatch || better >= maxLength) return 0;
    std::int32_t chain = better >= kGoodMatch ? kMaxChain / 4 : kMaxChain;
    const std::int32_t limit = pos - kWindow;
    std::int32_t best = std::max(better, kMinMatch - 1);
    std::int32_t found = 0;
    const std::uint8_t* const here = data_.data() + pos;
    for (std::int32_t cur = head_[Hash(pos)]; cur >= 0 && cur >= limit && chain-- > 0;) {
      const std::uint8_t* const there = data_.data() + cur;
      if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
        const std::int32_t length = MatchLength(there, here, maxLength);
        if (length > best) {
          best = length;
          found = length;
          distance = pos - cur;
          if (length >= maxLength) break;
        }
      }
      const std::int32_t next = prev_[cur & (kWindow - 1)];
      if (next >= cur) break;
      cur = next;
    }
    return found;
  }

 private:
  std::uint32_t Hash(std::int32_t pos) const {
    const std::uint8_t* p = data_.data() + pos;
    const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  static std::int32_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::int32_t maxLength) {
    std::int32_t length = 0;
    while (length + 8 <= maxLength) {
      std::uint64_t x, y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (x != y) return length + std::countr_zero(x ^ y) / 8;
      length += 8;
    }
    while (length < maxLength && a[length] == b[length]) ++length;
    return length;
  }

  std::span<const std::uint8_t> data_;
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> prev_;
};

// Collects symbols and writes a block whenever enough have gathered.
class BlockCollector {
 public:
  BlockCollector(std::span<const std::uint8_t> data, BitWriter& out) : data_(data), out_(out) {
    symbols_.reserve(kBlockSymbols);
  }
  void Literal(std::int32_t pos) {
    symbols_.push_back({0, data_[static_cast<std::size_t>(pos)]});
    covered_ += 1;
    MaybeFlush();
  }
  void Match(std::int32_t length, std::int32_t distance) {
    symbols_.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
    covered_ += static_cast<std::size_t>(length);
    MaybeFlush();
  }
  void Finish() { Flush(true); }

 private:
  void MaybeFlush() {
    // The last block is written by Finish, so that it carries BFINAL.
    if (symbols_.size() >= kBlockSymbols && covered_ < data_.size()) Flush(false);
  }
  void Flush(bool final) {
    WriteBlock(out_, symbols_, data_.subspan(blockStart_, covered_ - blockStart_), final);
    symbols_.clear();
    blockStart_ = covered_;
  }

  std::span<const std::uint8_t> data_;
  BitWriter& out_;
  std::vector<Symbol> symbols_;
  std::size_t blockStart_ = 0;
  std::size_t covered_ = 0;
};

}  // namespace

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data) {
  BitWriter out;
  BlockCollector blocks(data, out);
  MatchFinder finder(data);
  const auto size = static_cast<std::int32_t>(data.size());

  // Lazy evaluation: the match found at pos - 1 waits until the search at pos shows that it is
  // not beaten.
  std::int32_t previousLength = 0;
  std::int32_t previousDistance = 0;
  bool literalPending = false;  // the byte at pos - 1 is not yet emitted
  std::int32_t pos = 0;
  while (pos < size) {
    std::int32_t distance = 0;
    std::int32_t length = previousLength < kMaxMatch ? finder.Longest(pos, previousLength, distance) : 0;
    finder.Insert(pos);
    if (length == kMinMatch && distance > kTooFar) length = 0;
    if (previousLength >= kMinMatch && length <= previousLength) {
      // The match at pos - 1 stands: emit it and enter the positions it covers.
      blocks.Match(previousLength, previousDistance);
      const std::int32_t end = pos - 1 + previousLength;
      for (++pos; pos < end; ++pos) finder.Insert(pos);
      previousLength = 0;
      literalPending = false;
      continue;
    }
    if (literalPending) blocks.Literal(pos - 1);
    literalPending = true;
    previousLength = length;
    previousDistance = distance;
    ++pos;
  }
  if (literalPending) blocks.Literal(pos - 1);
  blocks.Finish();
  return out.Finish();
}

}  // namespace tools::encoder
