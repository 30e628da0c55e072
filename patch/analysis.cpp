// The analysis that precedes every rebuild: the old fork list from the old file, the old fork table
// applied to it, and the new fork list from the new fork table.
//
// The runtime reads the tables without checking them against their lengths; here every field must
// lie inside its table, and a table that runs past its length fails the analysis with -1.
#include <cstring>

#include "fs/check_sum.h"
#include "patch/patch_engine.h"

namespace patch {

namespace {

// Sequential little-endian reads inside one table of the update file.
class TableReader {
 public:
  TableReader(fs::FileRef file, std::uint32_t offset, std::uint32_t length)
      : file_(file), left_(length) {
    positioned_ = fs::FileSeek(file, static_cast<std::int32_t>(offset), 0) == static_cast<std::int32_t>(offset);
  }
  bool U16(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Take(b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool U32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Take(b, 4)) return false;
    v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
  }

 private:
  bool Take(std::uint8_t* out, std::uint32_t n) {
    if (!positioned_) return false;
    while (n > 0) {
      if (pos_ == fill_) {
        const std::uint32_t want = std::min<std::uint32_t>(sizeof buffer_, left_);
        if (want == 0) return false;
        const std::int32_t got = fs::FileRead(file_, buffer_, static_cast<std::int32_t>(want));
        if (got <= 0) return false;
        left_ -= static_cast<std::uint32_t>(got);
        fill_ = static_cast<std::uint32_t>(got);
        pos_ = 0;
      }
      *out++ = buffer_[pos_++];
      --n;
    }
    return true;
  }

  fs::FileRef file_;
  std::uint32_t left_;
  bool positioned_ = false;
  std::uint8_t buffer_[4096];
  std::uint32_t fill_ = 0;
  std::uint32_t pos_ = 0;
};

}  // namespace

std::int16_t PatchEngine::ChecksumRange(fs::FileRef file, std::uint32_t start, std::uint32_t length,
                                        std::uint32_t& crc) {
  fs::CheckSum& sum = fs::PatchCheckSum();
  crc = sum.CheckSumBlock(nullptr, 0);
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t want = std::min(length - done, kOldWindowSize);
    fs::FileSeek(file, static_cast<std::int32_t>(start + done), 0);
    const std::int32_t got = fs::FileRead(file, oldWindow, static_cast<std::int32_t>(want));
    // A read that fails, or that ends before the range does (the file shrank), cannot finish.
    if (got <= 0) return -1;
    crc = sum.CheckSumBlock(oldWindow, static_cast<std::uint32_t>(got));
    done += static_cast<std::uint32_t>(got);
  }
  return 0;
}

std::int16_t PatchEngine::Analyse() {
  const update::FileRec& old = *request->oldFile;
  const fs::FileRef updateFile = request->updateFile->file;
  const std::int32_t versionNumber = request->oldRecord->versionNumber;
  const std::int32_t newIndex = request->newRecord->newIndex;
  std::int32_t counter = 0;
  if (TheProgressDisplay().analyzing) {
    const std::int32_t oldPart = (old.file != 0 && old.length != 0) ? old.length + 10 : 10;
    TheProgressDisplay().analyzing(oldPart + static_cast<std::int32_t>(header->oldForkTableLength) +
                                   static_cast<std::int32_t>(header->newForkTableLength));
  }

  // ---- The old fork list: the old file is one data fork ----
  oldForks.emplace();
  const std::int16_t oldStatus = [&]() -> std::int16_t {
    if (old.file != 0 && old.length != 0) {
      // We differ here on purpose: the runtime reads the whole old file once more to checksum it,
      // but the caller has just identified the old file by this very checksum (the old record's
      // fileChecksum), and the value serves only as the key of the list's single entry. Taking it
      // from the record saves a full read of the old file; every status and list is the same,
      // except that a file that cannot be read fails when the decoder reads it rather than here.
      const std::uint32_t crc = request->oldRecord->fileChecksum;
      ForkEntry entry;
      entry.size = static_cast<std::uint32_t>(old.length);
      entry.checksum = crc;
      if (!oldForks->InsertOrMerge(entry, versionNumber)) return Fail(kPatchNoMemory, "out of memory");
      counter += old.length;
      if (Progress(counter)) return Fail(kPatchCancelled, "cancelled");
    }
    oldForks->Finish();
    return 0;
  }();
  std::memset(oldWindow, 0, kOldWindowSize);
  if (oldStatus != 0) return oldStatus;

  // ---- The old fork table: which old versions share each old fork's content ----
  if (header->oldForkTableLength != 0) {
    TableReader table(updateFile, header->oldForkTableOffset, header->oldForkTableLength);
    const auto damaged = [&] { return Fail(kPatchFailed, "the old fork table runs past its length"); };
    std::uint16_t typeCount;
    if (!table.U16(typeCount)) return damaged();
    counter += 2;
    const std::uint32_t oldMask = VersionMask(versionNumber);
    for (std::int16_t g = 0; g < static_cast<std::int16_t>(typeCount); ++g) {
      std::uint32_t type;
      std::uint16_t count;
      if (!table.U32(type) || !table.U16(count)) return damaged();
      counter += 6;
      for (std::int16_t e = 0; e < static_cast<std::int16_t>(count); ++e) {
        std::uint16_t id;
        std::uint32_t mask, checksum;
        if (!table.U16(id) || !table.U32(mask) || !table.U32(checksum)) return damaged();
        if ((mask & oldMask & kForkVersionBits) != 0) {
          if (const auto index = oldForks->FindByTypeAndId(type, id)) (*oldForks)[*index].flags = mask;
        }
        counter += 10;
        if (Progress(counter)) return Fail(kPatchCancelled, "cancelled");
      }
    }
    for (ForkEntry& entry : oldForks->entries()) entry.flags &= ~kForkBit27;
  }

  // ---- The new fork list: the forks that the new version must have ----
  newForks.emplace();
  if (header->newForkTableLength == 0) {
    newForks.reset();
    return 0;
  }
  TableReader table(updateFile, header->newForkTableOffset, header->newForkTableLength);
  const auto damaged = [&] {
    newForks.reset();
    return Fail(kPatchFailed, "the new fork table runs past its length");
  };
  std::uint16_t typeCount;
  if (!table.U16(typeCount)) return damaged();
  counter += 2;
  const std::uint32_t newMask = VersionMask(newIndex);
  for (std::int16_t g = 0; g < static_cast<std::int16_t>(typeCount); ++g) {
    std::uint32_t type;
    std::uint16_t count;
    if (!table.U32(type) || !table.U16(count)) return damaged();
    counter += 6;
    for (std::int16_t e = 0; e < static_cast<std::int16_t>(count); ++e) {
      ForkEntry entry;
      entry.type = type;
      if (!table.U16(entry.id) || !table.U32(entry.flags) || !table.U32(entry.checksum) ||
          !table.U32(entry.offset) || !table.U32(entry.size)) {
        return damaged();
      }
      if ((entry.flags & newMask & kForkNewVersionBits) != 0) {
        if (!newForks->InsertOrMerge(entry, std::nullopt)) {
          newForks.reset();
          return Fail(kPatchNoMemory, "out of memory");
        }
      }
      counter += 18;
      if (Progress(counter)) {
        newForks.reset();
        return Fail(kPatchCancelled, "cancelled");
      }
    }
  }
  newForks->Finish();
  return 0;
}

}  // namespace patch
