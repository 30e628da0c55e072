// The patch engine's one state object and its entry point PatchDispatch (called QARN5 in the
// runtime's messages).
//
// The engine owns four fixed buffers from start to shut-down, allocated once so that no rebuild can
// run out of memory halfway, and the two fork lists of the current rebuild. It never opens or closes
// a file: the caller's request names the old file, the update file and the output file. The
// analysis (analysis.cpp), the rebuild run (rebuild_run.cpp) and the difference decoder
// (difference_decoder.cpp) work on this state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patch/diff_schedule.h"
#include "patch/fork_list.h"
#include "patch/patch_request.h"
#include "patch/patch_stream.h"
#include "platform/host/io_buffer.h"

namespace patch {

inline constexpr std::uint32_t kBytePatchTableSize = 510;  // 255 pairs of gap and value

class PatchEngine {
 public:
  std::int16_t Dispatch(PatchRequest* request);

  std::int16_t Start();
  std::int16_t Rebuild();
  std::int16_t ShutDown();
  std::int16_t Reset();

  bool Started() const { return oldWindow != nullptr; }

  // Why the last rebuild failed, in words, for tools (empty after success); the runtime shows
  // nothing of it.
  const std::string& failure() const { return failure_; }

  // ---- State shared by the analysis, the rebuild run and the difference decoder ----
  PatchRequest* request = nullptr;
  const update::UpdateFileHeader* header = nullptr;

  std::uint8_t* oldWindow = nullptr;    // kOldWindowSize bytes
  std::uint8_t* patchInput = nullptr;   // kPatchInputSize bytes
  std::uint8_t* patchOutput = nullptr;  // kPatchOutputSize bytes
  std::uint8_t* bytePatches = nullptr;  // kBytePatchTableSize bytes

  std::optional<ForkList> oldForks;
  std::optional<ForkList> newForks;

  // Old and new list cursors of the run; they only move forward.
  std::size_t oldCursor = 0;
  std::size_t newCursor = 0;

  // Analysis (Part of operation 4): builds both lists. 0, -1, -2 or -11.
  std::int16_t Analyse();
  // The CRC-32 of [start, start + length) of `file`, read through the old window.
  std::int16_t ChecksumRange(fs::FileRef file, std::uint32_t start, std::uint32_t length, std::uint32_t& crc);
  // The rebuild run: walks the patch stream from the update file's position.
  std::int16_t RunRebuild();
  // One difference block; the update file stands at its body.
  std::int16_t DecodeDifferenceBlock(const PatchBlock& block);
  // One compressed block; the update file stands at its body.
  std::int16_t DecompressBlock(const PatchBlock& block, std::size_t& resume, std::uint32_t& searchLeft);

  // Reports `count` to the request's progress callback; true when it asks to cancel.
  bool Progress(std::int32_t count);
  // Records why the rebuild failed and returns `status`.
  std::int16_t Fail(std::int16_t status, std::string why);

 private:
  platform::host::IoBuffer oldWindowStorage_;
  platform::host::IoBuffer patchInputStorage_;
  platform::host::IoBuffer patchOutputStorage_;
  platform::host::IoBuffer bytePatchStorage_;
  std::string failure_;
};

// Why a write of `asked` bytes to the rebuilt file that gave `put` failed, `error` the errno it
// left (a failed seek before it: `asked` 0, `put` -1).
std::string OutputWriteFailure(std::int32_t asked, std::int32_t put, int error);

// The engine's entry point. Returns 0 or a negative status (patch_request.h); an opCode that is
// not an operation returns -1 and changes nothing.
std::int16_t PatchDispatch(PatchRequest* request);

// The program-wide engine that PatchDispatch serves; tests shut it down to reset it.
PatchEngine& ThePatchEngine();

}  // namespace patch
