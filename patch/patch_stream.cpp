// Walking the patch stream block by block.
#include "patch/patch_stream.h"

namespace patch {

namespace {

bool ReadExact(fs::FileRef file, void* out, std::int32_t count) {
  return fs::FileRead(file, out, count) == count;
}

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool BlockTaken(std::uint8_t flags, std::uint32_t oldMask, std::uint32_t oldVersionMask,
                std::uint32_t newVersionMask) {
  const auto widened = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(flags)));
  if ((widened & newVersionMask) == 0) return false;
  if (flags & kBlockDifference) return (oldMask & oldVersionMask) != 0;
  return true;
}

std::int16_t PatchStreamWalk::Next(std::optional<PatchBlock>& block, std::string& error) {
  block.reset();
  for (;;) {
    const std::int32_t here = fs::FileSeek(file_, 0, 1);
    if (here < 0) {
      error = "the update file cannot be positioned";
      return -1;
    }
    const auto position = static_cast<std::uint32_t>(here);
    if (position >= end_) return 0;
    PatchBlock b;
    std::uint8_t bytes[6];
    std::uint32_t headerSize = 1 + 4;
    if (fs::FileSeek(file_, here, 0) != here || !ReadExact(file_, &b.flags, 1)) {
      error = "a block header cannot be read";
      return -1;
    }
    if (b.flags & kBlockKeyed) {
      headerSize += 6;
      if (!ReadExact(file_, bytes, 6)) {
        error = "a block header cannot be read";
        return -1;
      }
      b.type = U32(bytes);
      b.id = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
    } else if (b.flags & kBlockDifference) {
      headerSize += 4;
      if (!ReadExact(file_, bytes, 4)) {
        error = "a block header cannot be read";
        return -1;
      }
      lastOldMask_ = U32(bytes);
    }
    if (!ReadExact(file_, bytes, 4)) {
      error = "a block header cannot be read";
      return -1;
    }
    b.length = U32(bytes);
    b.oldMask = lastOldMask_;
    // Every block must end inside the stream; the runtime would read past it regardless.
    if (headerSize > end_ - position || b.length > end_ - position - headerSize) {
      error = "a block at offset " + std::to_string(position) + " runs past the end of the patch stream";
      return -1;
    }
    b.bodyOffset = position + headerSize;
    if (BlockTaken(b.flags, b.oldMask, oldVersionMask_, newVersionMask_)) {
      block = b;
      return 0;
    }
    fs::FileSeek(file_, static_cast<std::int32_t>(b.bodyOffset + b.length), 0);
  }
}

}  // namespace patch
