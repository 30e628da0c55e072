// Package-merge and canonical code assignment; see huffman_code.h.
//
// Package-merge finds optimal lengths under a limit L: start from the symbols sorted by weight
// (the deepest level), and at each of the L - 1 levels above merge the symbols with the packages
// (pairs of consecutive items) of the level below. The first 2n - 2 items of the top level are
// selected; at every level the selected items are a prefix, the packages among them select twice
// as many items of the level below, and each symbol's code length is the number of levels at
// which it is selected.
#include "tools/encoder/huffman_code.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <numeric>

namespace tools::encoder {

namespace {

struct Item {
  std::uint64_t weight;
  std::int32_t symbol;  // -1 for a package
};

}  // namespace

std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> frequencies, unsigned maxBits) {
  const std::size_t size = frequencies.size();
  std::vector<std::uint8_t> lengths(size, 0);
  std::vector<std::int32_t> used;
  for (std::size_t symbol = 0; symbol < size; ++symbol) {
    if (frequencies[symbol] != 0) used.push_back(static_cast<std::int32_t>(symbol));
  }
  // At least two symbols, so that the code is complete.
  for (std::int32_t symbol = 0; used.size() < 2 && symbol < static_cast<std::int32_t>(size); ++symbol) {
    if (frequencies[static_cast<std::size_t>(symbol)] == 0) used.push_back(symbol);
  }
  assert(used.size() >= 2 && used.size() <= (std::size_t{1} << maxBits));

  std::vector<Item> leaves;
  for (const std::int32_t symbol : used) {
    leaves.push_back({frequencies[static_cast<std::size_t>(symbol)], symbol});
  }
  std::stable_sort(leaves.begin(), leaves.end(), [](const Item& a, const Item& b) { return a.weight < b.weight; });

  // levels[0] is the top level (codes of 1 bit), levels[maxBits - 1] the deepest.
  std::vector<std::vector<Item>> levels(maxBits);
  levels[maxBits - 1] = leaves;
  for (unsigned level = maxBits - 1; level-- > 0;) {
    const std::vector<Item>& below = levels[level + 1];
    std::vector<Item>& merged = levels[level];
    merged.reserve(leaves.size() + below.size() / 2);
    std::size_t leaf = 0;
    std::size_t pair = 0;
    while (leaf < leaves.size() || pair + 1 < below.size()) {
      const bool takePackage =
          pair + 1 < below.size() &&
          (leaf == leaves.size() || below[pair].weight + below[pair + 1].weight < leaves[leaf].weight);
      if (takePackage) {
        merged.push_back({below[pair].weight + below[pair + 1].weight, -1});
        pair += 2;
      } else {
        merged.push_back(leaves[leaf++]);
      }
    }
  }

  std::size_t selected = 2 * leaves.size() - 2;
  for (unsigned level = 0; level < maxBits && selected > 0; ++level) {
    std::size_t packages = 0;
    for (std::size_t i = 0; i < selected; ++i) {
      const Item& item = levels[level][i];
      if (item.symbol < 0) {
        ++packages;
      } else {
        ++lengths[static_cast<std::size_t>(item.symbol)];
      }
    }
    selected = 2 * packages;
  }
  return lengths;
}

std::vector<std::uint16_t> ReversedCanonicalCodes(std::span<const std::uint8_t> lengths) {
  std::array<std::uint32_t, 17> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::array<std::uint32_t, 17> next{};
  std::uint32_t code = 0;
  for (unsigned bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned bits = lengths[symbol];
    if (bits == 0) continue;
    std::uint32_t value = next[bits]++;
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < bits; ++i) {
      reversed = (reversed << 1) | (value & 1);
      value >>= 1;
    }
    codes[symbol] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

}  // namespace tools::encoder
