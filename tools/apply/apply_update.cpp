// Headless apply: identify, rebuild, prove, rename into place.
#include "tools/apply/apply_update.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fs/bare_name.h"
#include "fs/check_sum.h"
#include "fs/file_checksum.h"
#include "fs/file_ops.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/status.h"
#include "patch/engine_calls.h"
#include "patch/patch_engine.h"
#include "platform/host/host_io.h"
#include "platform/host/io_buffer.h"
#include "platform/kernel/file_io.h"
#include "platform/module/file_version.h"
#include "tools/maker/file_layer_paths.h"
#include "update/file/file_rec.h"
#include "update/file/target_match.h"
#include "update/file/update_file.h"

namespace tools::apply {

namespace {

using maker::DosPathOf;
using maker::UseFileLayer;

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

std::string VersionText(std::uint32_t ms, std::uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

constexpr std::size_t kChecksumPiece = 1 << 16;

// The CRC-32 of a whole file through the file layer, read in large pieces; nothing when it cannot
// be read to its end.
std::optional<std::uint32_t> FileChecksum(fs::FileRef file, std::int32_t length) {
  const platform::host::IoBuffer buffer = platform::host::MakeIoBuffer(kChecksumPiece);
  if (!buffer) return std::nullopt;
  fs::CheckSum crc;
  if (!fs::FeedFileChecksum(file, 0, length, {buffer.get(), kChecksumPiece}, crc)) return std::nullopt;
  return crc.Current();
}

// The CRC-32 of the old file from the bytes the rebuild reads of it anyway, so that the file is
// read once for the rebuild and its proof: the reads extend a checksummed prefix as they pass its
// end (reading bytes again changes nothing), and whatever the rebuild did not read is read after
// it. The file layer's watch reports every read, and any change to the file, at the host layer.
class OldFileChecksum : public platform::host::FileWatcher {
 public:
  void Wrote(std::uint64_t, const void*, std::size_t) override { lost_ = true; }
  void Resized(std::uint64_t) override { lost_ = true; }
  void Lost() override { lost_ = true; }
  void Read(std::uint64_t offset, const void* data, std::size_t count) override {
    if (offset > prefix_ || offset + count <= prefix_) return;  // a gap, or bytes already summed
    const std::size_t skip = static_cast<std::size_t>(prefix_ - offset);
    crc_.CheckSumBlock(static_cast<const std::uint8_t*>(data) + skip, static_cast<std::uint32_t>(count - skip));
    prefix_ = offset + count;
  }

  // The whole file's checksum: the prefix, then the rest read here. Nothing when the watch lost
  // track or the file cannot be read to its end.
  std::optional<std::uint32_t> Finish(fs::FileRef file, std::int32_t length, bool watched) {
    if (!watched || lost_) return FileChecksum(file, length);
    if (prefix_ > static_cast<std::uint64_t>(length)) return std::nullopt;  // the file grew
    const platform::host::IoBuffer buffer = platform::host::MakeIoBuffer(kChecksumPiece);
    if (!buffer) return std::nullopt;
    if (!fs::FeedFileChecksum(file, static_cast<std::int32_t>(prefix_), length, {buffer.get(), kChecksumPiece}, crc_)) {
      return std::nullopt;
    }
    return crc_.Current();
  }

 private:
  std::uint64_t prefix_ = 0;
  fs::CheckSum crc_;
  bool lost_ = false;
};

ApplyResult Failure(std::string message, std::int16_t status = 0) {
  ApplyResult r;
  r.message = std::move(message);
  r.status = status;
  return r;
}

std::string StatusText(std::int16_t status, const std::string& why) {
  std::string text = "the patch engine failed with status " + std::to_string(status);
  if (!why.empty()) {
    text += ": " + why;
  } else if (status == patch::kPatchCancelled) {
    text += ": cancelled";
  } else if (status != patch::kPatchFailed && status != patch::kPatchWrongSize) {
    text += ": " + std::string(inflate::StatusText(status));
  }
  return text;
}

// Why a target is not one old version of the update: what the target is, and every old version
// the update knows.
std::string NoMatchText(const std::filesystem::path& targetPath, std::int32_t length,
                        const std::optional<update::TargetVersion>& version, std::uint32_t checksum, int matches,
                        const std::vector<update::UpdateFileRecord>& olds) {
  std::string text = targetPath.string() + ": " +
                     (matches == 0 ? "not one of the old versions that this update knows"
                                   : "matches more than one old version of this update") +
                     ".\n  The target: " + std::to_string(length) + " bytes, " +
                     (version ? "version " + VersionText(version->ms, version->ls) : std::string("no version resource")) +
                     ", CRC-32 " + Hex(checksum) + ".\n  The update knows:";
  for (const update::UpdateFileRecord& r : olds) {
    text += "\n    " + std::string(r.Extension().empty() ? "(no extension)" : r.Extension()) + " version " +
            VersionText(r.versionMS, r.versionLS) + ", CRC-32 " + Hex(r.fileChecksum);
  }
  return text;
}

// Gives the rebuilt and proven temporary file its place: room reserved beyond its end is given
// back, it takes the target's permission bits (an executable stays executable) and the output's
// name. What went wrong, when it could not be renamed; the temporary is then removed.
std::optional<std::string> PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& targetPath,
                                      const std::filesystem::path& out, bool reserved) {
  std::error_code ignored;
  if (reserved) {
    const std::uintmax_t size = std::filesystem::file_size(temporary, ignored);
    if (!ignored) std::filesystem::resize_file(temporary, size, ignored);
  }
  std::error_code modeError;
  const auto mode = std::filesystem::status(targetPath, modeError).permissions();
  if (!modeError) std::filesystem::permissions(temporary, mode, modeError);
  std::error_code renamed;
  std::filesystem::rename(temporary, out, renamed);
  if (!renamed) return std::nullopt;
  std::filesystem::remove(temporary, ignored);
  return out.string() + ": " + renamed.message();
}

}  // namespace

void StartEngines() {
  static const bool started = [] {
    inflate::DecompressRequest start;
    start.opCode = inflate::kDecompressStart;
    start.startFlags = 2;
    inflate::DecompressDispatch(&start);
    patch::StartPatchEngine();
    return true;
  }();
  (void)started;
}

ApplyResult ApplyUpdate(const std::filesystem::path& updatePath, const std::filesystem::path& targetPath,
                        const std::optional<std::filesystem::path>& outputPath) {
  UseFileLayer();
  StartEngines();
  const auto updateDos = DosPathOf(updatePath);
  const auto targetDos = DosPathOf(targetPath);
  if (!updateDos || !targetDos) return Failure("a path lies outside every drive of the host profile");

  update::FileRec recs[3];
  struct Closer {
    update::FileRec* recs;
    ~Closer() { update::CloseFileRecs({recs, 3}); }
  } closer{recs};

  // ---- The update file ----
  recs[0].file = fs::FileOpen(*updateDos, update::kOpenReadShared);
  if (recs[0].file == fs::kBadFileRef) {
    recs[0].file = 0;
    return Failure(updatePath.string() + ": cannot be opened");
  }
  recs[0].length = fs::FileSeek(recs[0].file, 0, 2);
  fs::FileSeek(recs[0].file, 0, 0);
  base::Error error;
  update::UpdateFileHeader header;
  std::vector<update::UpdateFileRecord> olds;
  std::vector<update::NewFileRecord> news;
  if (!update::ReadUpdateSettings(recs[0].file, &error) || !update::ReadUpdateFileHeader(recs[0].file, header, &error) ||
      !update::ReadOldRecords(recs[0].file, header, olds, SIZE_MAX, &error) ||
      !update::ReadNewRecords(recs[0].file, header, news, SIZE_MAX, &error)) {
    return Failure(updatePath.string() + ": " + std::string(update::kNotValidMessage) + " (" + error.message + ")");
  }

  // ---- The target: its version and its whole-file checksum against every old-version record ----
  recs[1].file = fs::FileOpen(*targetDos, 0);
  if (recs[1].file == fs::kBadFileRef) {
    recs[1].file = 0;
    return Failure(targetPath.string() + ": cannot be opened");
  }
  recs[1].length = fs::FileSeek(recs[1].file, 0, 2);
  fs::FileSeek(recs[1].file, 0, 0);
  recs[1].path = *targetDos;
  const auto resource = platform::module::ReadFileVersion(targetPath);
  const std::optional<update::TargetVersion> version =
      resource ? std::optional(update::TargetVersion{resource->fileVersionMS, resource->fileVersionLS}) : std::nullopt;
  const auto noMatch = [&](int matches, std::uint32_t checksum) {
    return Failure(NoMatchText(targetPath, recs[1].length, version, checksum, matches, olds));
  };
  const std::vector<std::size_t> candidates = update::RecordsWithVersion(olds, version);
  // When only one old version can be the target, it is rebuilt from at once and the target's
  // checksum is taken from the rebuild's own reads of it; the result counts only when the checksum
  // then proves that version, exactly as if it had been checked first. Otherwise the checksum
  // decides first.
  const bool checkAfter = candidates.size() == 1;
  OldFileChecksum oldChecksum;
  bool watchingOld = false;
  std::size_t matched = 0;
  if (checkAfter) {
    matched = candidates[0];
    watchingOld = platform::kernel::WatchFileReads(static_cast<platform::kernel::HFILE>(recs[1].file), oldChecksum);
  } else {
    const auto checksum = FileChecksum(recs[1].file, recs[1].length);
    if (!checksum) return Failure(targetPath.string() + ": cannot be read to its end");
    const update::TargetMatch match = update::IdentifyTarget(olds, news, version, checksum);
    if (match.reason == update::TargetMismatch::kNoMatch) return noMatch(0, *checksum);
    if (match.reason == update::TargetMismatch::kManyMatches) return noMatch(2, *checksum);
    matched = match.oldIndex;
  }
  const update::UpdateFileRecord& oldRecord = olds[matched];
  const update::NewFileRecord* newRecord = update::NewFileRecordFor(news, oldRecord);
  if (!newRecord) return Failure(updatePath.string() + ": no new-file record for old version " +
                                 std::to_string(oldRecord.versionNumber));

  // ---- The output, first under a temporary name beside it ----
  std::filesystem::path out;
  if (outputPath) {
    out = *outputPath;
  } else {
    const std::string name(newRecord->FileName());
    if (!fs::IsBareName(name)) {
      return Failure(updatePath.string() + ": the new file's name \"" + name + "\" is not a bare file name");
    }
    out = targetPath.parent_path() / (name + ".new");
  }
  std::random_device random;
  const std::filesystem::path temporary =
      out.parent_path() / ("." + out.filename().string() + "." + Hex(random()) + ".part");
  const auto temporaryDos = DosPathOf(temporary);
  if (!temporaryDos) return Failure(out.string() + ": lies outside every drive of the host profile");
  // The temporary is made here, never over an existing file, with room for the new file reserved
  // so that the rebuild's writes need not allocate as they go (a quarter of their time on ext4).
  // The header's size is only a hint: one out of proportion to the files at hand reserves nothing.
  const int made = platform::host::CreateNew(temporary);
  if (made < 0) return Failure(out.string() + ": cannot be created");
  const std::uint32_t claimed = header.WordAt(20 + 8 * newRecord->newIndex).value_or(0);
  const bool reserved = claimed <= 2 * (std::uint64_t{static_cast<std::uint32_t>(recs[0].length)} +
                                        static_cast<std::uint32_t>(recs[1].length)) &&
                        platform::host::Reserve(made, claimed) == 0;
  platform::host::Close(made);
  std::error_code ignored;
  recs[2].file = fs::FileOpen(*temporaryDos, platform::kernel::OF_READWRITE);
  if (recs[2].file == fs::kBadFileRef) {
    recs[2].file = 0;
    std::filesystem::remove(temporary, ignored);
    return Failure(out.string() + ": cannot be created");
  }
  recs[2].path = *temporaryDos;
  // The rebuild goes on while a thread of its own writes the new file; its close below reports a
  // write that failed on the way.
  platform::kernel::StartWriteBehind(static_cast<platform::kernel::HFILE>(recs[2].file));

  patch::ResetPatchEngine();
  const std::int16_t status =
      patch::RebuildNewFile(recs[2].file, recs[1], recs[0], header, oldRecord, *newRecord, nullptr);
  const std::string why = patch::ThePatchEngine().failure();
  const bool written = fs::FileClose(recs[2].file) == 0;
  const int writeError = errno;
  recs[2].file = 0;
  std::optional<std::uint32_t> checksum;
  if (checkAfter) {
    const bool watched =
        watchingOld && platform::kernel::EndFileWatch(static_cast<platform::kernel::HFILE>(recs[1].file));
    checksum = oldChecksum.Finish(recs[1].file, recs[1].length, watched);
  }
  update::CloseFileRecs(recs);
  // Only one record has the target's version, so the checksum either proves it or matches none.
  if (checkAfter && (!checksum || !update::IdentifyTarget(olds, news, version, checksum))) {
    std::filesystem::remove(temporary, ignored);
    if (!checksum) return Failure(targetPath.string() + ": cannot be read to its end");
    return noMatch(0, *checksum);
  }
  // A write that failed on the way is the cause of whatever the engine made of it.
  if (!written) {
    std::filesystem::remove(temporary, ignored);
    return Failure(out.string() + ": cannot be written: " + std::strerror(writeError), status);
  }
  if (status != 0) {
    std::filesystem::remove(temporary, ignored);
    return Failure(StatusText(status, why), status);
  }
  if (const auto failure = PutInPlace(temporary, targetPath, out, reserved)) return Failure(*failure);
  ApplyResult r;
  r.ok = true;
  r.output = out;
  r.message = "wrote " + out.string() + " (CRC-32 " + Hex(header.dfCheckSum) + ")";
  return r;
}

}  // namespace tools::apply
