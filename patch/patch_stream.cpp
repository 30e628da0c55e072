// Walking the patch stream block by block.
#include "patch/patch_stream.h"

#include <algorithm>

namespace patch {

bool ReadPatchBlockHeader(base::ByteReader& in, PatchBlockHeader& header) {
  const std::size_t start = in.offset();
  // The fields gather in a local copy, so a header cut short leaves the caller's `header`
  // untouched.
  PatchBlockHeader h;
  bool whole = in.ReadU8(h.flags);
  if (whole && (h.flags & kBlockKeyed)) {
    whole = in.ReadU32(h.type) && in.ReadU16(h.id);
  } else if (whole && (h.flags & kBlockDifference)) {
    std::uint32_t mask = 0;
    whole = in.ReadU32(mask);
    h.oldMask = mask;
  }
  whole = whole && in.ReadU32(h.length);
  if (!whole) {
    in.Seek(start);
    return false;
  }
  h.size = static_cast<std::uint32_t>(in.offset() - start);
  header = h;
  return true;
}

bool BlockTaken(std::uint8_t flags, std::uint32_t oldMask, std::uint32_t oldVersionMask,
                std::uint32_t newVersionMask) {
  // Flags 0x81 widen to 0xFFFFFF81, which meets the mask 0x200 of version 9; flags 0x01 stay
  // 0x00000001 and do not.
  const auto widened = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(flags)));
  if ((widened & newVersionMask) == 0) return false;
  if (flags & kBlockDifference) return (oldMask & oldVersionMask) != 0;
  return true;
}

std::int16_t PatchStreamWalk::Next(std::optional<PatchBlock>& block, std::string& error) {
  block.reset();
  for (;;) {
    // The file position is the walk's only cursor, so after a taken block the caller must leave
    // the file at the end of the body before calling again.
    const std::int32_t here = fs::FileSeek(file_, 0, 1);
    if (here < 0) {
      error = "the update file cannot be positioned";
      return -1;
    }
    const auto position = static_cast<std::uint32_t>(here);
    if (position >= end_) return 0;
    // The header is read whole from at most its largest size; one that the stream's end cuts is
    // refused below like a body that runs past it.
    std::uint8_t bytes[kMaxBlockHeaderSize];
    const std::uint32_t available = std::min(kMaxBlockHeaderSize, end_ - position);
    if (fs::FileSeek(file_, here, 0) != here ||
        fs::FileRead(file_, bytes, static_cast<std::int32_t>(available)) != static_cast<std::int32_t>(available)) {
      error = "a block header cannot be read";
      return -1;
    }
    base::ByteReader in(base::Bytes(bytes, available));
    PatchBlockHeader header;
    // A whole header is no longer than `end_ - position`, so the subtraction below cannot wrap,
    // whereas adding a huge length to the position could.
    const bool whole = ReadPatchBlockHeader(in, header);
    // Every block must end inside the stream; the runtime would read past it regardless.
    if (!whole || header.length > end_ - position - header.size) {
      error = "a block at offset " + std::to_string(position) + " runs past the end of the patch stream";
      return -1;
    }
    // The mask is kept before selection, so even a skipped block passes its mask on to a later
    // keyed difference block. Until one is read it is 0, which matches no old version.
    if (header.oldMask) lastOldMask_ = *header.oldMask;
    PatchBlock b;
    b.flags = header.flags;
    b.oldMask = lastOldMask_;
    b.type = header.type;
    b.id = header.id;
    b.length = header.length;
    b.bodyOffset = position + header.size;
    if (BlockTaken(b.flags, b.oldMask, oldVersionMask_, newVersionMask_)) {
      // The read above may have gone into the body: with a 5-byte header, 11 bytes read include 6
      // of what follows.
      fs::FileSeek(file_, static_cast<std::int32_t>(b.bodyOffset), 0);
      block = b;
      return 0;
    }
    fs::FileSeek(file_, static_cast<std::int32_t>(b.bodyOffset + b.length), 0);
  }
}

}  // namespace patch
