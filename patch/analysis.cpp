// The analysis that precedes every rebuild: the old fork list from the old file, the old fork table
// applied to it, and the new fork list from the new fork table.
//
// The runtime reads the tables without checking them against their lengths; here every field must
// lie inside its table, and a table that runs past its length fails the analysis with -1.
#include <cstring>

#include "fs/check_sum.h"
#include "patch/fork_table.h"
#include "patch/patch_engine.h"

namespace patch {

namespace {

// The engine's source of a fork table: the update file read through a small buffer, never past the
// table's length.
class TableFromFile final : public ForkTableSource {
 public:
  TableFromFile(fs::FileRef file, std::uint32_t offset, std::uint32_t length) : file_(file), left_(length) {
    positioned_ = fs::FileSeek(file, static_cast<std::int32_t>(offset), 0) == static_cast<std::int32_t>(offset);
  }
  bool Take(std::span<std::uint8_t> out) override {
    if (!positioned_) return false;
    for (std::uint8_t& byte : out) {
      if (pos_ == fill_) {
        const std::uint32_t want = std::min<std::uint32_t>(sizeof buffer_, left_);
        if (want == 0) return false;
        const std::int32_t got = fs::FileRead(file_, buffer_, static_cast<std::int32_t>(want));
        if (got <= 0) return false;
        left_ -= static_cast<std::uint32_t>(got);
        fill_ = static_cast<std::uint32_t>(got);
        pos_ = 0;
      }
      byte = buffer_[pos_++];
    }
    return true;
  }

 private:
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
    TableFromFile table(updateFile, header->oldForkTableOffset, header->oldForkTableLength);
    const std::uint32_t oldMask = VersionMask(versionNumber);
    const std::int32_t before = counter;
    std::int16_t stopped = 0;
    const auto apply = [&](const ForkEntry& entry, std::uint32_t bytesRead) {
      if ((entry.flags & oldMask & kForkVersionBits) != 0) {
        if (const auto index = oldForks->FindByTypeAndId(entry.type, entry.id)) (*oldForks)[*index].flags = entry.flags;
      }
      counter = before + static_cast<std::int32_t>(bytesRead);
      if (Progress(counter)) stopped = Fail(kPatchCancelled, "cancelled");
      return stopped == 0;
    };
    const auto read = ReadForkTable(table, ForkTableKind::kOld, {.group = {}, .entry = apply});
    if (stopped != 0) return stopped;
    if (!read) return Fail(kPatchFailed, read.error());
    counter = before + static_cast<std::int32_t>(*read);
    for (ForkEntry& entry : oldForks->entries()) entry.flags &= ~kForkBit27;
  }

  // ---- The new fork list: the forks that the new version must have ----
  newForks.emplace();
  if (header->newForkTableLength == 0) {
    newForks.reset();
    return 0;
  }
  TableFromFile table(updateFile, header->newForkTableOffset, header->newForkTableLength);
  const std::uint32_t newMask = VersionMask(newIndex);
  const std::int32_t before = counter;
  std::int16_t stopped = 0;
  const auto add = [&](const ForkEntry& entry, std::uint32_t bytesRead) {
    if ((entry.flags & newMask & kForkNewVersionBits) != 0 && !newForks->InsertOrMerge(entry, std::nullopt)) {
      stopped = Fail(kPatchNoMemory, "out of memory");
      return false;
    }
    counter = before + static_cast<std::int32_t>(bytesRead);
    if (Progress(counter)) stopped = Fail(kPatchCancelled, "cancelled");
    return stopped == 0;
  };
  const auto read = ReadForkTable(table, ForkTableKind::kNew, {.group = {}, .entry = add});
  if (stopped != 0 || !read) {
    newForks.reset();
    return stopped != 0 ? stopped : Fail(kPatchFailed, read.error());
  }
  newForks->Finish();
  return 0;
}

}  // namespace patch
