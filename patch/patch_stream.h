// The blocks of the patch stream: the one reader of a block header (the engine's walk and
// `uqarn-tool inspect` both use it), the walk and the selection rule.
//
// Each block: a flag byte; type (32 bits) and id (16) when bit 4 is set, else an old mask (32) when
// bit 3 is set; the body length (32); the body. The flag byte widened with its sign must share a bit
// with the new version mask; a difference block must also share a bit of its old mask with the old
// version mask.
//
// Block flags:
//   bits 0-2 (0x07) the new versions served, also the block's kind
//   bit 3    (0x08) difference block
//   bit 4    (0x10) keyed block: type and id follow
//   bit 5    (0x20) with bit 3: the difference uses data-fork entries only
//   bits 6-7        no meaning, but bit 7 widens into bits 8-31
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_reader.h"
#include "fs/file_ops.h"

namespace patch {

inline constexpr std::uint8_t kBlockKindBits = 0x07;
inline constexpr std::uint8_t kBlockDifference = 0x08;
inline constexpr std::uint8_t kBlockKeyed = 0x10;
inline constexpr std::uint8_t kBlockDataForkOnly = 0x20;

struct PatchBlock {
  std::uint8_t flags = 0;
  std::uint32_t oldMask = 0;  // difference blocks: the old mask read last in this walk
  std::uint32_t type = 0;     // keyed blocks
  std::uint16_t id = 0;
  std::uint32_t length = 0;   // body bytes
  std::uint32_t bodyOffset = 0;

  std::uint32_t WidenedFlags() const {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(flags)));
  }
  std::uint8_t kind() const { return flags & kBlockKindBits; }
  bool IsDifference() const { return (flags & kBlockDifference) != 0; }
  bool IsKeyed() const { return (flags & kBlockKeyed) != 0; }
};

inline constexpr std::uint32_t kMaxBlockHeaderSize = 1 + 6 + 4;

// One block header as it is stored.
struct PatchBlockHeader {
  std::uint8_t flags = 0;
  std::optional<std::uint32_t> oldMask;  // unkeyed difference blocks only; the others reuse the last
  std::uint32_t type = 0;                // keyed blocks
  std::uint16_t id = 0;
  std::uint32_t length = 0;  // body bytes
  std::uint32_t size = 0;    // header bytes: 5, 9 or 11
};

// Reads the header at the cursor; false (the cursor where it was) when the bytes end inside it.
bool ReadPatchBlockHeader(base::ByteReader& in, PatchBlockHeader& header);

// The walk of the patch stream, from the update file's current position up to `end`.
class PatchStreamWalk {
 public:
  PatchStreamWalk(fs::FileRef updateFile, std::uint32_t end, std::uint32_t oldVersionMask,
                  std::uint32_t newVersionMask)
      : file_(updateFile), end_(end), oldVersionMask_(oldVersionMask), newVersionMask_(newVersionMask) {}

  // The next taken block, the file positioned at its body; nothing at the end of the stream. A
  // header that cannot be read, or a block that runs past the end of the stream, fails with -1
  // (`error` says why).
  std::int16_t Next(std::optional<PatchBlock>& block, std::string& error);

 private:
  fs::FileRef file_;
  std::uint32_t end_;
  std::uint32_t oldVersionMask_;
  std::uint32_t newVersionMask_;
  std::uint32_t lastOldMask_ = 0;
};

// Whether a block is taken for these version masks (the selection rule alone).
bool BlockTaken(std::uint8_t flags, std::uint32_t oldMask, std::uint32_t oldVersionMask,
                std::uint32_t newVersionMask);

}  // namespace patch
