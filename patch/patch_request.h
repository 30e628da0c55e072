// The parameter block of the patch engine, its operations, its statuses and the shape of its
// progress callback.
//
// A `PatchRequest` belongs to its caller and lives for one call of PatchDispatch. Its fields stand
// in the order that callers fill them; the reserved fields keep their places and are never read.
#pragma once

#include <cstdint>

#include "fs/file_ops.h"
#include "update/file/file_rec.h"
#include "update/file/update_file.h"

namespace patch {

struct PatchRequest;

// (request, count so far) -> non-zero to cancel. The runtime's routine moves the progress bar and
// pumps one message at most every 100 ms.
using PatchProgressProc = std::int16_t (*)(PatchRequest& request, std::int32_t count);

enum PatchOperation : std::uint32_t {
  kPatchStart = 1,
  kPatchRebuild = 4,
  kPatchShutDown = 6,
  kPatchReset = 7,
};

enum PatchStatus : std::int16_t {
  kPatchOk = 0,
  kPatchFailed = -1,      // a read failed, the rebuilt file's checksum differs, or the patch data is damaged
  kPatchNoMemory = -2,    // start: no memory for the buffers; a fork list could not grow
  kPatchWrongSize = -8,   // a compressed block produced another size than its fork announces
  kPatchCancelled = -11,  // a progress callback asked to stop
  // Any other status is the decompression engine's, passed through unchanged.
};

struct PatchRequest {
  std::uint32_t opCode = 0;
  fs::FileRef outputFile = 0;  // the new file, open for reading and writing (rebuild)
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 9;
  std::uint32_t startFlags = 0;  // 1 from the driver's start, 2 with reset, 0 with rebuild; never read
  std::uint32_t reserved3 = 0;
  std::int16_t reserved4 = 0;
  std::int16_t reserved5 = 10;
  std::uint32_t reserved6 = 0;
  PatchProgressProc progressProc = nullptr;  // none: nobody is told and nothing can cancel
  std::uint32_t reserved7 = 0;
  std::uint32_t reserved8 = 0;
  const update::UpdateFileHeader* header = nullptr;
  update::FileRec* oldFile = nullptr;     // its handle (open for reading) and length
  update::FileRec* updateFile = nullptr;  // only its handle is used
  const update::UpdateFileRecord* oldRecord = nullptr;  // versionNumber selects the old version
  const update::NewFileRecord* newRecord = nullptr;     // newIndex selects the new version
};

// What the engine shows in the progress window while it works. The runtime points these at its
// progress window (they do nothing when no window is open); the tools leave them empty, and the
// engine then shows nothing.
struct ProgressDisplay {
  // The analysis begins: text "Analyzing Data", bar at 0 with this maximum.
  void (*analyzing)(std::int32_t maximum) = nullptr;
  // The rebuild run begins: language string 9 with the target's path, bar at 0 with this maximum.
  void (*patching)(std::int32_t maximum) = nullptr;
};
ProgressDisplay& TheProgressDisplay();

// The version mask of a version number: 1 << (n & 31) formed in 16-bit arithmetic and widened with
// its sign, so 15 gives bits 15 to 31 and 16 to 31 give 0.
constexpr std::uint32_t VersionMask(std::int32_t n) {
  const int shift = n & 31;
  if (shift >= 16) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(1u << shift)));
}

}  // namespace patch
