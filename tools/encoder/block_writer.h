// Writes one block of the compressed format from a list of literals and matches: as a dynamic
// block, or as stored blocks when that is shorter. The choice is made by counting the exact bits
// of both.
#pragma once

#include <cstdint>
#include <span>

#include "tools/encoder/bit_writer.h"

namespace tools::encoder {

// A literal (length 0, value the byte) or a match (length 3 to 258, value the distance 1 to 32,768).
struct Symbol {
  std::uint16_t length;
  std::uint16_t value;
};

// `raw` is the input that `symbols` stand for. `final` sets BFINAL on the (last) block written.
void WriteBlock(BitWriter& out, std::span<const Symbol> symbols, std::span<const std::uint8_t> raw, bool final);

}  // namespace tools::encoder
