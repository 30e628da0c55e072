// Near-optimal parsing: the cheapest path through the block under a model of bit costs.
//
// The matches at every position of the block are collected once (the nearest match of each
// length the chain offers). Then the cheapest way to the block's end is found backwards: from each
// position, a literal, or any length up to each match's length at that match's distance, each
// costing the bits its codes take. The path found gives symbol frequencies, the frequencies give
// Huffman code lengths, and the lengths are the costs of the next pass; a few passes settle.
// The first pass is priced by the symbols of a greedy path through the same matches.
// A match as long as kLongMatch is taken at once and its inner positions are not searched, which
// keeps long runs fast.
#include "tools/encoder/optimal_parse.h"

#include <algorithm>
#include <array>

#include "tools/encoder/huffman_code.h"
#include "tools/encoder/symbol_codes.h"

namespace tools::encoder {

namespace {

constexpr int kPasses = 3;
constexpr std::uint32_t kLongMatch = 160;

struct CostModel {
  std::array<std::uint32_t, 256> literal{};
  std::array<std::uint32_t, kMaxMatch + 1> length{};  // code plus extra bits
  std::array<std::uint32_t, kNumDist> dist{};          // code plus extra bits
};

CostModel FromCodeLengths(const std::vector<std::uint8_t>& litLen, const std::vector<std::uint8_t>& dist) {
  CostModel model;
  for (unsigned b = 0; b < 256; ++b) model.literal[b] = litLen[b];
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) {
    model.length[l] = litLen[kLengthCodes[l].symbol] + kLengthCodes[l].extraBits;
  }
  for (unsigned d = 0; d < kNumDist; ++d) model.dist[d] = dist[d] + DistExtraBits(d);
  return model;
}

// Every symbol counts a quarter more than it was seen, so that one the last path did not use
// still has a price the next pass can weigh.
CostModel ModelFromFrequencies(std::array<std::uint32_t, kNumLitLen> litFreq,
                               std::array<std::uint32_t, kNumDist> distFreq) {
  for (auto& f : litFreq) f = f * 4 + 1;
  for (auto& f : distFreq) f = f * 4 + 1;
  return FromCodeLengths(LimitedCodeLengths(litFreq, 15), LimitedCodeLengths(distFreq, 15));
}

}  // namespace

std::vector<Symbol> ParseBlock(MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t begin,
                               std::size_t end) {
  const std::size_t size = end - begin;
  std::vector<Match> matches;
  std::vector<std::uint32_t> first(size + 1);
  for (std::size_t i = 0; i < size;) {
    first[i] = static_cast<std::uint32_t>(matches.size());
    const auto pos = static_cast<std::int32_t>(begin + i);
    const std::size_t found = finder.FindMatches(pos, static_cast<std::int32_t>(size - i), matches);
    if (found > 0 && matches.back().length >= kLongMatch) {
      // Inner positions of a long match are entered but get no matches of their own.
      const std::size_t skip = matches.back().length;
      for (std::size_t j = 1; j < skip; ++j) {
        first[i + j] = static_cast<std::uint32_t>(matches.size());
        finder.Insert(pos + static_cast<std::int32_t>(j));
      }
      i += skip;
    } else {
      ++i;
    }
  }
  first[size] = static_cast<std::uint32_t>(matches.size());

  const std::span<const std::uint8_t> block = data.subspan(begin, size);
  // The first prices come from a greedy path: the longest match wherever there is one.
  CostModel model;
  {
    std::array<std::uint32_t, kNumLitLen> litFreq{};
    std::array<std::uint32_t, kNumDist> distFreq{};
    for (std::size_t i = 0; i < size;) {
      if (first[i + 1] > first[i]) {
        const Match& m = matches[first[i + 1] - 1];
        ++litFreq[kLengthCodes[m.length].symbol];
        ++distFreq[DistSymbol(m.distance)];
        i += m.length;
      } else {
        ++litFreq[block[i]];
        ++i;
      }
    }
    litFreq[kEndOfBlock] = 1;
    model = ModelFromFrequencies(litFreq, distFreq);
  }
  std::vector<std::uint32_t> cost(size + 1);
  std::vector<Symbol> choice(size);
  std::vector<Symbol> symbols;
  for (int pass = 0; pass < kPasses; ++pass) {
    cost[size] = 0;
    for (std::size_t i = size; i-- > 0;) {
      std::uint32_t best = model.literal[block[i]] + cost[i + 1];
      Symbol pick{0, block[i]};
      std::uint32_t length = kMinMatch;
      for (std::uint32_t m = first[i]; m < first[i + 1]; ++m) {
        const Match& match = matches[m];
        const std::uint32_t distCost = model.dist[DistSymbol(match.distance)];
        if (match.length >= kLongMatch) length = match.length;  // taken whole
        for (; length <= match.length; ++length) {
          const std::uint32_t c = model.length[length] + distCost + cost[i + length];
          if (c < best) {
            best = c;
            pick = {static_cast<std::uint16_t>(length), match.distance};
          }
        }
      }
      cost[i] = best;
      choice[i] = pick;
    }

    symbols.clear();
    std::array<std::uint32_t, kNumLitLen> litFreq{};
    std::array<std::uint32_t, kNumDist> distFreq{};
    for (std::size_t i = 0; i < size;) {
      const Symbol s = choice[i];
      symbols.push_back(s);
      if (s.length == 0) {
        ++litFreq[s.value];
        ++i;
      } else {
        ++litFreq[kLengthCodes[s.length].symbol];
        ++distFreq[DistSymbol(s.value)];
        i += s.length;
      }
    }
    litFreq[kEndOfBlock] = 1;
    model = ModelFromFrequencies(litFreq, distFreq);
  }
  return symbols;
}

}  // namespace tools::encoder
