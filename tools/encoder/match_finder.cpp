// Hash chains; see match_finder.h.
#include "tools/encoder/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/encoder/symbol_codes.h"

namespace tools::encoder {

namespace {

constexpr std::int32_t kWindow = kMatchWindow;
constexpr unsigned kHashBits = 16;
constexpr std::int32_t kMaxChain = 256;  // chain entries searched at most per position

std::int32_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::int32_t maxLength) {
  std::int32_t length = 0;
  while (length + 8 <= maxLength) {
    std::uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    // On a little-endian machine the lowest set bit of the XOR lies in the first differing byte:
    // 16 trailing zeros mean two more equal bytes.
    if (x != y) return length + std::countr_zero(x ^ y) / 8;
    length += 8;
  }
  while (length < maxLength && a[length] == b[length]) ++length;
  return length;
}

}  // namespace

// A head of -1 marks an empty chain; prev_ has one slot per window position.
MatchFinder::MatchFinder(std::span<const std::uint8_t> data)
    : data_(data), head_(std::size_t{1} << kHashBits, -1), prev_(kWindow, -1) {}

std::uint32_t MatchFinder::Hash(std::int32_t pos) const {
  const std::uint8_t* p = data_.data() + pos;
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Insert(std::int32_t pos) {
  // The last two positions have no three bytes to hash.
  if (pos + static_cast<std::int32_t>(kMinMatch) > static_cast<std::int32_t>(data_.size())) return;
  const std::uint32_t h = Hash(pos);
  // The slot is shared with pos - 32768, whose link is lost here.
  prev_[pos & (kWindow - 1)] = head_[h];
  head_[h] = pos;
}

std::size_t MatchFinder::FindMatches(std::int32_t pos, std::int32_t maxLength, std::vector<Match>& matches) {
  maxLength = std::min({maxLength, static_cast<std::int32_t>(kMaxMatch), static_cast<std::int32_t>(data_.size()) - pos});
  std::size_t found = 0;
  if (maxLength >= static_cast<std::int32_t>(kMinMatch)) {
    const std::uint8_t* const here = data_.data() + pos;
    const std::int32_t limit = pos - kWindow;
    std::int32_t best = kMinMatch - 1;
    std::int32_t chain = kMaxChain;
    for (std::int32_t cur = head_[Hash(pos)]; cur >= 0 && cur >= limit && chain-- > 0;) {
      const std::uint8_t* const there = data_.data() + cur;
      // A longer match must agree at index best, so that byte is tested first; best stays below
      // maxLength, which keeps the read in bounds.
      if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
        const std::int32_t length = MatchLength(there, here, maxLength);
        if (length > best) {
          best = length;
          matches.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(pos - cur)});
          ++found;
          if (length >= maxLength) break;
        }
      }
      const std::int32_t next = prev_[cur & (kWindow - 1)];
      // Links must lead strictly backwards, or the walk could circle through a reused slot.
      if (next >= cur) break;
      cur = next;
    }
  }
  // Entering pos only after the search keeps it from matching itself at distance 0 and leaves the
  // link of pos - 32768 intact while the walk may still read it.
  Insert(pos);
  return found;
}

}  // namespace tools::encoder
