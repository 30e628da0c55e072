// Long matches between the new file and an old version, anywhere in the old file: the map that
// tells the difference encoder where each stretch of the new file came from, so that it can keep
// the decoder's old window over the right place (the window slides with the bytes produced, not
// with the old data used) and copy from there whatever the hash chains near P would miss.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tools::maker {

// Told, now and then, how many bytes of the files a pass has read since the last call, so that the
// pages behind it can be dropped (see make_update_input.h). May be empty.
using ReadPace = std::function<void(std::uint64_t bytes)>;

// new[next, next + length) equals old[old, old + length).
struct LongMatch {
  std::uint64_t next = 0;
  std::uint64_t old = 0;
  std::uint64_t length = 0;
};

// Matches of at least kLongMatchMin bytes, sorted by their new position, disjoint in the new file.
// The old file is sampled at a fixed stride, so every common stretch of at least kLongMatchMin
// bytes plus the stride is found; where several old places match, the one on the diagonal of the
// previous match wins, else, of those that match nearly as far as the longest, the one nearest the
// course (a stretch the old file holds twice is followed to the copy that the old window can
// reach): the `course` of an earlier search when given (see Anchors), else the distance of the
// last long match. `ambiguous`, when given, tells whether a long stretch had several such places,
// so that a search along the course it gives may choose better.
inline constexpr std::uint64_t kLongMatchMin = 48;
std::vector<LongMatch> FindLongMatches(std::span<const std::uint8_t> old, std::span<const std::uint8_t> next,
                                       const std::vector<LongMatch>* course = nullptr, bool* ambiguous = nullptr,
                                       const ReadPace& pace = {});

// The matches that show the course of the old data through the new file: leaving out repetitions
// of a pattern of up to 8 bytes (a run of zeros may lie anywhere), the heaviest chain of groups of
// matches (neighbours whose distances differ by a small edit) that goes forward in both files, and
// of that chain the groups of at least `least` matched bytes.
std::vector<LongMatch> Anchors(std::span<const std::uint8_t> next, const std::vector<LongMatch>& matches,
                               std::uint64_t least = 256);

}  // namespace tools::maker
