// Length-limited Huffman codes for the encoder: code lengths from symbol frequencies, and the
// canonical codes that a decoder assigns to those lengths.
//
// The format accepts only complete codes, so every code built here has at least two used symbols:
// a code that would have one (or none) gets a second symbol of frequency zero. This file knows
// nothing of blocks or of the bit stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools::encoder {

// Optimal code lengths (at most `maxBits`) for the frequencies, by package-merge. Symbols of
// frequency zero get length 0, except for the one or two needed to make at least two used
// symbols, which are the lowest-numbered unused ones. `frequencies.size()` must be at most
// 2^maxBits.
std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> frequencies, unsigned maxBits);

// The canonical codes of these lengths, bit-reversed so that they can be written least
// significant bit first. Unused symbols get 0.
std::vector<std::uint16_t> ReversedCanonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace tools::encoder
