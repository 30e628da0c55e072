// Hash chains over the encoder's input: every position is entered in the chain of its first three
// bytes, and a search walks the chain (nearest first) within the 32 KiB window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools::encoder {

// How far back a match may reach.
inline constexpr std::int32_t kMatchWindow = 32768;

// One match: `length` bytes at `distance` back.
struct Match {
  std::uint16_t length;
  std::uint16_t distance;
};

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> data);

  // Enters `pos` in its chain; positions are entered in increasing order, each once.
  void Insert(std::int32_t pos);

  // Appends to `matches` the matches at `pos` of increasing length found in the chain (each the
  // nearest of its length), none longer than `maxLength`; then enters `pos`. Returns the count.
  std::size_t FindMatches(std::int32_t pos, std::int32_t maxLength, std::vector<Match>& matches);

 private:
  std::uint32_t Hash(std::int32_t pos) const;

  std::span<const std::uint8_t> data_;
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> prev_;
};

}  // namespace tools::encoder
