// The rebuild run: walk the patch stream, hand difference blocks to the difference decoder,
// decompress compressed blocks straight into their new forks, then prove the output by its CRC-32.
#include <algorithm>
#include <cerrno>
#include <string>

#include "inflate/decompress_dispatch.h"
#include "inflate/status.h"
#include "patch/output_trace.h"
#include "patch/patch_engine.h"
#include "patch/qarn_read.h"
#include "platform/kernel/file_io.h"

namespace patch {

namespace {

// What the callbacks of one compressed block need; the decompression engine hands them nothing but
// the 16-bit handles.
struct CompressedTarget {
  PatchEngine* engine = nullptr;
  std::int64_t limit = -1;  // bytes the fork may take; -1: no limit (flags bit 3)
  std::int64_t written = 0;
  std::string writeFailure;  // why a write to the output failed
};
CompressedTarget currentTarget;

std::int16_t ReadCallback(std::int16_t handle, std::int32_t& count, void* buffer) {
  const std::int32_t got = fs::FileRead(fs::WidenHandle(handle), buffer, count);
  if (got == -1) return -1;
  count = got;
  return 0;
}

std::int16_t WriteCallback(std::int16_t handle, std::int32_t& count, const void* buffer) {
  // A stream that produces more than its fork can take fails as soon as it does, with the status
  // that the size test after it would give; the runtime writes on and fails afterwards.
  if (currentTarget.limit >= 0 && currentTarget.written + count > currentTarget.limit) return kPatchWrongSize;
  currentTarget.written += count;
  // A write that fails or falls short (a full disk) ends the rebuild as what it is; the runtime
  // would write on and fail at the checksum.
  errno = 0;
  const std::int32_t put = fs::FileWrite(fs::WidenHandle(handle), buffer, count);
  if (put != count) {
    currentTarget.writeFailure = OutputWriteFailure(count, put, errno);
    return kPatchFailed;
  }
  return 0;
}

std::int16_t ProgressCallback(inflate::DecompressRequest& /*request*/, std::int32_t written) {
  PatchEngine* engine = currentTarget.engine;
  return engine != nullptr && engine->Progress(written) ? 1 : 0;
}

}  // namespace

std::int16_t PatchEngine::DecompressBlock(const PatchBlock& block, std::size_t& resume,
                                          std::uint32_t& searchLeft) {
  std::optional<std::size_t> target;
  if (newForks) {
    for (std::size_t i = resume; searchLeft > 0 && i < newForks->size(); ++i, --searchLeft) {
      const ForkEntry& e = (*newForks)[i];
      const bool match = block.IsKeyed()
                             ? e.type == block.type && e.id == block.id && (e.flags & block.WidenedFlags()) != 0
                             : (e.flags & kForkWritten) == 0;
      if (match) {
        target = i;
        break;
      }
    }
  }
  if (!target) {
    return Fail(kPatchFailed, "a compressed block at offset " + std::to_string(block.bodyOffset) +
                                  " has no new fork to fill");
  }
  ForkEntry& fork = (*newForks)[*target];
  if (fs::FileSeek(request->outputFile, static_cast<std::int32_t>(fork.offset), 0) != static_cast<std::int32_t>(fork.offset)) {
    return Fail(kPatchFailed, OutputWriteFailure(0, -1, errno));
  }

  inflate::DecompressRequest decompress;
  decompress.opCode = inflate::kDecompressStream;
  decompress.readProc = ReadCallback;
  decompress.writeProc = WriteCallback;
  decompress.packedSize = static_cast<std::int32_t>(block.length);
  decompress.srcFile = fs::LowHandle(request->updateFile->file);
  decompress.dstFile = fs::LowHandle(request->outputFile);
  decompress.reserved1 = 9;
  decompress.reserved2 = 0;
  decompress.startFlags = 0;
  decompress.workArea = nullptr;
  decompress.workAreaSize = 65536;
  decompress.reserved3 = 0;
  decompress.progressProc = request->progressProc ? ProgressCallback : nullptr;

  currentTarget = {this, (fork.flags & kForkNotWritten) ? -1 : static_cast<std::int64_t>(fork.size), 0, {}};
  const std::int16_t status = inflate::DecompressDispatch(&decompress);
  const std::string writeFailure = std::move(currentTarget.writeFailure);
  currentTarget = {};
  if (!writeFailure.empty()) return Fail(kPatchFailed, writeFailure);
  if (status != 0) {
    if (status == kPatchWrongSize) {
      return Fail(status, "a compressed block decompresses to more than the " + std::to_string(fork.size) +
                              " bytes of its fork");
    }
    return Fail(status, "a compressed block cannot be decompressed: " + std::string(inflate::StatusText(status)));
  }
  fork.flags |= kForkWritten;
  if ((fork.flags & kForkNotWritten) == 0 && static_cast<std::uint32_t>(decompress.unpackedSize) != fork.size) {
    return Fail(kPatchWrongSize, "a compressed block decompresses to " + std::to_string(decompress.unpackedSize) +
                                     " bytes, its fork announces " + std::to_string(fork.size));
  }
  Progress(static_cast<std::int32_t>(fork.size));  // the answer is not heeded here
  resume = *target;
  return 0;
}

std::int16_t PatchEngine::RunRebuild() {
  const std::int32_t versionNumber = request->oldRecord->versionNumber;
  const std::int32_t newIndex = request->newRecord->newIndex;
  const fs::FileRef updateFile = request->updateFile->file;

  if (TheProgressDisplay().patching) {
    std::int32_t maximum = 10;
    if (newForks) {
      for (const ForkEntry& f : newForks->entries()) maximum += static_cast<std::int32_t>(f.size);
    }
    TheProgressDisplay().patching(maximum);
  }
  oldCursor = 0;
  newCursor = 0;
  // The proof may take the output's checksum from its writes only if the file layer saw every
  // change made to it, from an empty file on; the watch ends with the run, however it ends.
  OutputTrace trace;
  struct Watch {
    platform::kernel::HFILE file;
    bool watching;
    bool complete = false;
    bool End() {
      if (watching) complete = platform::kernel::EndFileWatch(file);
      watching = false;
      return complete;
    }
    ~Watch() { End(); }
  } watch{fs::LowHandle(request->outputFile), false};
  watch.watching = fs::WidenHandle(watch.file) == request->outputFile && platform::kernel::WatchFile(watch.file, trace);
  std::size_t resume = 0;
  std::uint32_t searchLeft = newForks ? static_cast<std::uint32_t>(newForks->size()) : 0;

  const std::uint64_t end = std::min<std::uint64_t>(
      std::uint64_t{header->patchOffset} + header->patchLength, 0xFFFFFFFFu);
  PatchStreamWalk walk(updateFile, static_cast<std::uint32_t>(end), VersionMask(versionNumber),
                       VersionMask(newIndex));
  for (;;) {
    std::optional<PatchBlock> block;
    std::string error;
    if (walk.Next(block, error) != 0) return Fail(kPatchFailed, error);
    if (!block) break;
    const std::int16_t status =
        block->IsDifference() ? DecodeDifferenceBlock(*block) : DecompressBlock(*block, resume, searchLeft);
    if (status != 0) return status;
  }

  // ---- The proof: the CRC-32 of the whole output file ----
  const fs::FileRef output = request->outputFile;
  const std::int32_t here = fs::FileSeek(output, 0, 1);
  const std::int32_t length = fs::FileSeek(output, 0, 2);
  fs::FileSeek(output, here, 0);
  std::uint32_t crc = 0;
  const bool complete = watch.End();
  const std::optional<std::uint32_t> traced =
      complete && length >= 0 ? trace.Checksum(static_cast<std::uint32_t>(length)) : std::nullopt;
  if (traced) {
    crc = *traced;
  } else if (length < 0 || ChecksumRange(output, 0, static_cast<std::uint32_t>(length), crc) != 0) {
    return Fail(kPatchFailed, "the rebuilt file cannot be read back");
  }
  const std::optional<std::uint32_t> expected = header->WordAt(24 + 8 * newIndex);
  if (!expected || crc != *expected) {
    DebugStr("tCheckSum != (tForkInfoPtr->dfCheckSum)");
    char text[96];
    std::snprintf(text, sizeof text, "the rebuilt file's CRC-32 is %08X, the update file expects %08X", crc,
                  expected.value_or(0));
    return Fail(kPatchFailed, text);
  }
  return 0;
}

}  // namespace patch
