// The encoder's parse of one block: literals and matches chosen by the bits they cost.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/encoder/block_writer.h"
#include "tools/encoder/match_finder.h"

namespace tools::encoder {

// The symbols for data[begin, end). `finder` holds every position before `begin`; on return it
// holds those before `end` too. Matches stay inside the block.
std::vector<Symbol> ParseBlock(MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t begin,
                               std::size_t end);

}  // namespace tools::encoder
