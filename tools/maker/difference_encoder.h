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

#include "tools/encoder/bit_writer.h"
#include "tools/maker/difference_encoder_matches.h"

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
// from elsewhere (a compressed block into a fork that the difference block does not select). In
// its place the stream produces `old` bytes of filler, the old bytes that the stretch stands for
// (as many as it has for a change in place, none for an insertion), so that the old window goes
// on as if the stretch had been carried.
struct Gap {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t old = 0;
};

// `length` bytes that the stream produces before the new byte at `at` (before the gap, when one
// begins there), for a fork that is not written: the old window slides with every byte produced, so filler moves it ahead to where the
// new file's next bytes come from, past old data that the new file no longer has.
struct Filler {
  std::uint64_t at = 0;
  std::uint64_t length = 0;
};

// What one difference block is to carry, besides the two files.
struct DifferencePlan {
  std::vector<Gap> gaps;  // sorted, disjoint
  // Where the new file's stretches lie in the old one: copies that the hash chains near P miss.
  // May be null.
  const std::vector<LongMatch>* matches = nullptr;
  // The course of the old data through the new file (Anchors), which steers the fillers. May be
  // null.
  const std::vector<LongMatch>* course = nullptr;
  // Fillers are placed by the encoder where the old data runs ahead of the window, or, when
  // false, exactly as `fillers` gives them (the forks are shared by every old version's block).
  bool placeFillers = true;
  std::vector<Filler> fillers;
  // The stream is abandoned as soon as it grows past this many bits (a plan that has already lost).
  std::uint64_t bitLimit = UINT64_MAX;
  // A copy from old data may hand over to a copy from new data where recent new bytes hold what it
  // would patch, and go on after it. Off for a plan whose costs judge which stretches to carry
  // apart: such copies lean on new data that a carried stretch takes out of the stream.
  bool newDataWithinCopies = true;
  // Where the body goes, in pieces as it is written, when it is not to be held whole in
  // DifferenceBlock::body (which then stays empty).
  encoder::ByteDrain drain;
};

using encoder::ByteDrain;

struct DifferenceBlock {
  std::vector<std::uint8_t> body;  // empty when the plan has a drain
  DifferenceStats stats;
  std::vector<Filler> fillers;   // as placed or followed
  std::vector<std::uint64_t> cost;  // bits per kCostBlock new bytes
  bool abandoned = false;           // past the plan's bit limit: body and cost are incomplete
};

// Bits that the stream spends per block of kCostBlock new bytes, each command counted where it
// starts.
inline constexpr std::uint64_t kCostBlock = 8192;

// The difference block that rebuilds `next` from `old`, both taken whole as one data fork each,
// except for the plan's gaps. `old` must not be empty; `next` must be shorter than 2 GiB.
DifferenceBlock EncodeDifference(std::span<const std::uint8_t> old, std::span<const std::uint8_t> next,
                                 const DifferencePlan& plan, const EncodeProgress& progress = {},
                                 const ReadPace& pace = {});

}  // namespace tools::maker
