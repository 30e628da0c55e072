// The difference encoder: writes the difference stream that turns one old version into the new
// one, for the patch engine's difference decoder.
//
// The encoder runs the decoder's own schedule (patch/diff_schedule.h: the old position P, the
// window's fill and slides, the budget B, the limit M) command by command, so that every copy it
// writes lies inside the old window exactly where the decoder will look for it. Copies from old
// data are found near P through hash chains over the window; a copy that keeps going through a few
// changed bytes carries them as byte patches; recent new data is reused through copies from new
// data; whatever matches nothing becomes literals.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tools::maker {

struct DifferenceStats {
  std::uint64_t literals = 0;
  std::uint64_t newCopies = 0, newCopyBytes = 0;
  std::uint64_t oldCopies = 0, oldCopyBytes = 0;
  std::uint64_t patches = 0;  // byte patches, fillers included
  std::uint64_t fillers = 0;  // patches that only bridge a gap the format cannot write
  std::uint64_t patchedCopies = 0;

  DifferenceStats& operator+=(const DifferenceStats& s) {
    literals += s.literals;
    newCopies += s.newCopies;
    newCopyBytes += s.newCopyBytes;
    oldCopies += s.oldCopies;
    oldCopyBytes += s.oldCopyBytes;
    patches += s.patches;
    fillers += s.fillers;
    patchedCopies += s.patchedCopies;
    return *this;
  }
};

// Called now and then with the new bytes encoded so far.
using EncodeProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// A stretch [begin, end) of the new file that the difference stream does not carry: its bytes come
// from elsewhere (a compressed block), and the stream produces as many bytes of filler in its
// place, for a fork that is not written, so that the old window stays where it would have been.
struct Gap {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Bits that the stream spends per block of kCostBlock new bytes, each command counted where it
// starts.
inline constexpr std::uint64_t kCostBlock = 8192;

// The body of one difference block that rebuilds `next` from `old`, both taken whole as one data
// fork each, except for the gaps (sorted, disjoint). `old` must not be empty; `next` must be
// shorter than 2 GiB. With `cost`, the bits spent per block.
std::vector<std::uint8_t> EncodeDifference(std::span<const std::uint8_t> old, std::span<const std::uint8_t> next,
                                           DifferenceStats* stats = nullptr, const EncodeProgress& progress = {},
                                           const std::vector<Gap>& gaps = {}, std::vector<std::uint64_t>* cost = nullptr);

}  // namespace tools::maker
