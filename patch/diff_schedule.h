// The rules that decide, in a difference block, where copies from old data are measured from and
// when the old window slides. The decoder follows them, and the update maker's encoder runs the
// very same object, so every command that the encoder writes is valid where the decoder reads it.
//
// The old window holds a stretch of the old data stream; P is the index in it that copies from old
// data are measured from. N counts the new bytes produced by the block. Once N passes 131,072, every
// produced byte is charged against the lookahead budget B; when B falls below 32,768 the window
// slides forward by 65,536 bytes (unless the old data has all been read) and B is credited with the
// bytes read. Literals and copies from new data move P along with N while N lies between 131,072
// and M = A - 131,072, as if they replaced old bytes one for one; a copy from old data moves P to
// the end of what it copied.
#pragma once

#include <algorithm>
#include <cstdint>

namespace patch {

inline constexpr std::uint32_t kOldWindowSize = 360448;
inline constexpr std::uint32_t kWindowSlide = 65536;
inline constexpr std::uint32_t kPatchInputSize = 65536;
inline constexpr std::uint32_t kPatchOutputSize = 65536;
inline constexpr std::uint32_t kOutputKeep = 32768;  // bytes kept in the output buffer by a flush
inline constexpr std::int64_t kBudgetThreshold = 131072;
inline constexpr std::int32_t kLookahead = 262143;
inline constexpr std::int32_t kSlideBelow = 32768;

struct DiffSchedule {
  std::int32_t p = 0;  // P
  std::int32_t b = 0;  // B
  std::int32_t m = 0;  // M
  std::uint32_t n = 0; // N
  bool budgetActive = false;

  // At the start of the commands: `fill` bytes in the window (W), `oldTotal` bytes of old data (A).
  void Begin(std::uint32_t fill, std::uint32_t oldTotal) {
    p = 0;
    n = 0;
    budgetActive = false;
    m = static_cast<std::int32_t>(oldTotal - 131072u);
    b = static_cast<std::int32_t>(fill);
    if (fill > 3) b = std::max<std::int32_t>(3, static_cast<std::int32_t>(fill) - kLookahead);
  }

  // Before each command (after the test for the end): the budget's state, then whether the window
  // slides now.
  bool SlideDue(bool oldEnded) {
    if (!budgetActive && n > kBudgetThreshold) budgetActive = true;
    if (budgetActive && b <= 3) budgetActive = false;
    return b > 0 && b < kSlideBelow && !oldEnded;
  }
  void Slid(std::uint32_t bytesRead) {
    p = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) - kWindowSlide);
    b += static_cast<std::int32_t>(bytesRead);
  }

  // A literal (length 1) or a copy from new data.
  void Produced(std::uint32_t length) {
    n += length;
    if (n > kBudgetThreshold && static_cast<std::int64_t>(n) < m) p += static_cast<std::int32_t>(length);
    if (budgetActive) b -= static_cast<std::int32_t>(length);
  }
  // A copy from old data of `length` bytes from P + displacement.
  // P wraps as a 32-bit register would: copies of nothing may move it without bound.
  void CopiedOld(std::int32_t displacement, std::uint32_t length) {
    n += length;
    p = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(displacement) + length);
    if (budgetActive) b -= static_cast<std::int32_t>(length);
  }
};

// Fields of a difference stream (bits, least significant first).
inline constexpr unsigned kDisplacementBits[4] = {2, 10, 15, 18};
inline constexpr unsigned kLengthBits[4] = {3, 4, 5, 15};
inline constexpr unsigned kNewDistanceBits = 15;
inline constexpr unsigned kNewLengthBits = 8;
inline constexpr unsigned kPatchCountBits = 8;
inline constexpr unsigned kPatchGapBits = 5;
inline constexpr unsigned kPatchGapBias = 4;

}  // namespace patch
