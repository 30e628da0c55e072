// The encoder's driver: the input is cut into blocks of a fixed number of bytes, each block is
// parsed by cost (optimal_parse.h) and written as a dynamic or a stored block, whichever is
// shorter. Matches reach back across block boundaries: a block's hash chains hold the window
// before it. Blocks are parsed on several threads, a few per thread at a time, and written in
// order.
#include "tools/encoder/compress.h"

#include <algorithm>
#include <atomic>

#include "tools/encoder/bit_writer.h"
#include "tools/encoder/block_writer.h"
#include "tools/encoder/match_finder.h"
#include "tools/encoder/optimal_parse.h"
#include "tools/encoder/run_in_parallel.h"

namespace tools::encoder {

namespace {

constexpr std::size_t kBlockBytes = 65536;

// Writes the stream of `data` into `out`, unfinished; false as soon as it passes `limit` bytes.
bool Write(BitWriter& out, std::span<const std::uint8_t> data, std::uint64_t limit, unsigned threads,
           const ReadPace& pace) {
  const auto past = [&] { return out.bitCount() / 8 > limit; };
  if (data.empty()) {
    WriteBlock(out, {}, data, true);
    return !past();
  }
  const std::size_t blocks = (data.size() + kBlockBytes - 1) / kBlockBytes;
  const std::size_t workers = std::min<std::size_t>(threads == 0 ? ProcessorCount() : threads, blocks);
  if (workers == 1) {
    // One pass with one set of chains over the whole input.
    MatchFinder finder(data);
    for (std::size_t begin = 0; begin < data.size(); begin += kBlockBytes) {
      const std::size_t end = std::min(data.size(), begin + kBlockBytes);
      if (pace) pace(end - begin);
      WriteBlock(out, ParseBlock(finder, data, begin, end), data.subspan(begin, end - begin), end == data.size());
      if (past()) return false;
    }
    return true;
  }
  // Blocks parsed before they are written: two per thread; under a limit, one block at first and
  // twice as many in each wave after, so that a stream that passes a small limit at once costs
  // little more than the block that shows it.
  const std::size_t fullWave = 2 * workers;
  std::size_t wave = limit == UINT64_MAX ? fullWave : 1;
  std::vector<std::vector<Symbol>> parsed(fullWave);
  for (std::size_t first = 0; first < blocks; first += wave, wave = std::min(fullWave, 2 * wave)) {
    const std::size_t count = std::min(wave, blocks - first);
    std::atomic<std::size_t> next{0};
    const auto parse = [&] {
      for (std::size_t k; (k = next++) < count;) {
        const std::size_t begin = (first + k) * kBlockBytes;
        const std::size_t end = std::min(data.size(), begin + kBlockBytes);
        MatchFinder finder(data);
        constexpr auto kWindow = static_cast<std::size_t>(kMatchWindow);
        for (std::size_t p = begin > kWindow ? begin - kWindow : 0; p < begin; ++p) {
          finder.Insert(static_cast<std::int32_t>(p));
        }
        if (pace) pace(end - begin + kWindow);
        parsed[k] = ParseBlock(finder, data, begin, end);
      }
    };
    RunInParallel(parse, std::min(workers, count));
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t begin = (first + k) * kBlockBytes;
      const std::size_t end = std::min(data.size(), begin + kBlockBytes);
      WriteBlock(out, parsed[k], data.subspan(begin, end - begin), end == data.size());
    }
    if (past()) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data, unsigned threads, const ReadPace& pace) {
  return *CompressWithin(data, UINT64_MAX, threads, pace);
}

std::optional<std::vector<std::uint8_t>> CompressWithin(std::span<const std::uint8_t> data, std::uint64_t limit,
                                                        unsigned threads, const ReadPace& pace) {
  BitWriter out;
  if (!Write(out, data, limit, threads, pace)) return std::nullopt;
  return out.Finish();
}

bool CompressTo(std::span<const std::uint8_t> data, std::uint64_t limit, unsigned threads, const ReadPace& pace,
                const ByteDrain& drain) {
  BitWriter out(drain);
  if (!Write(out, data, limit, threads, pace)) return false;
  out.Finish();
  return true;
}

}  // namespace tools::encoder
