// The encoder's driver: the input is cut into blocks of a fixed number of bytes, each block is
// parsed by cost (optimal_parse.h) and written as a dynamic or a stored block, whichever is
// shorter. Hash chains run over the whole input, so matches reach back across block boundaries.
#include "tools/encoder/compress.h"

#include <algorithm>

#include "tools/encoder/bit_writer.h"
#include "tools/encoder/block_writer.h"
#include "tools/encoder/match_finder.h"
#include "tools/encoder/optimal_parse.h"

namespace tools::encoder {

namespace {

constexpr std::size_t kBlockBytes = 65536;

}  // namespace

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data) {
  BitWriter out;
  MatchFinder finder(data);
  if (data.empty()) WriteBlock(out, {}, data, true);
  for (std::size_t begin = 0; begin < data.size();) {
    const std::size_t end = std::min(data.size(), begin + kBlockBytes);
    const std::vector<Symbol> symbols = ParseBlock(finder, data, begin, end);
    WriteBlock(out, symbols, data.subspan(begin, end - begin), end == data.size());
    begin = end;
  }
  return out.Finish();
}

}  // namespace tools::encoder
