// PatchDispatch and the engine's lifetime: start, rebuild, shut down, reset.
#include "patch/patch_engine.h"

#include <algorithm>
#include <cstring>

namespace patch {

namespace {

// The patch input takes every chunk after a block's first at its sixth byte (the five before it
// keep the last chunk's end); placed 64 bytes into its page, those reads land well inside a page
// too (io_buffer.h).
constexpr std::size_t kPatchInputPlace = 64;

}  // namespace

ProgressDisplay& TheProgressDisplay() {
  static ProgressDisplay display;
  return display;
}

PatchEngine& ThePatchEngine() {
  static PatchEngine engine;
  return engine;
}

std::int16_t PatchDispatch(PatchRequest* request) { return ThePatchEngine().Dispatch(request); }

std::int16_t PatchEngine::Dispatch(PatchRequest* r) {
  if (r == nullptr) return -1;
  switch (r->opCode) {
    case kPatchStart:
      request = r;
      return Start();
    case kPatchRebuild:
      request = r;
      return Rebuild();
    case kPatchShutDown:
      request = r;
      return ShutDown();
    case kPatchReset:
      request = r;
      return Reset();
    default:
      return -1;
  }
}

std::int16_t PatchEngine::Start() {
  ShutDown();
  bytePatchStorage_ = platform::host::MakeIoBuffer(kBytePatchTableSize);
  if (bytePatchStorage_) oldWindowStorage_ = platform::host::MakeIoBuffer(kOldWindowSize);
  if (oldWindowStorage_) patchInputStorage_ = platform::host::MakeIoBuffer(kPatchInputPlace + kPatchInputSize);
  if (patchInputStorage_) patchOutputStorage_ = platform::host::MakeIoBuffer(kPatchOutputSize);
  if (!patchOutputStorage_) {
    ShutDown();
    return kPatchNoMemory;
  }
  bytePatches = bytePatchStorage_.get();
  oldWindow = oldWindowStorage_.get();
  patchInput = patchInputStorage_.get() + kPatchInputPlace;
  patchOutput = patchOutputStorage_.get();
  return kPatchOk;
}

std::int16_t PatchEngine::ShutDown() {
  oldWindowStorage_.reset();
  patchInputStorage_.reset();
  patchOutputStorage_.reset();
  bytePatchStorage_.reset();
  oldWindow = patchInput = patchOutput = bytePatches = nullptr;
  oldForks.reset();
  newForks.reset();
  header = nullptr;
  return kPatchOk;
}

std::int16_t PatchEngine::Reset() {
  header = nullptr;
  oldForks.reset();
  newForks.reset();
  // Before a successful start there is nothing to clear.
  if (oldWindow) std::memset(oldWindow, 0, kOldWindowSize);
  if (patchInput) std::memset(patchInput, 0, kPatchInputSize);
  if (patchOutput) std::memset(patchOutput, 0, kPatchOutputSize);
  return kPatchOk;
}

std::int16_t PatchEngine::Rebuild() {
  failure_.clear();
  // The rebuild needs the buffers, and every reference of the request; the runtime would follow
  // null references here.
  if (!Started()) return Fail(kPatchFailed, "the patch engine was not started");
  if (!request->header || !request->oldFile || !request->updateFile || !request->oldRecord ||
      !request->newRecord) {
    return Fail(kPatchFailed, "the request lacks a record or a file");
  }
  header = request->header;
  if (const std::int16_t status = Analyse(); status != 0) return status;
  fs::FileSeek(request->updateFile->file, static_cast<std::int32_t>(header->patchOffset), 0);
  return RunRebuild();
}

std::string OutputWriteFailure(std::int32_t asked, std::int32_t put, int error) {
  std::string why = "the rebuilt file cannot be written: ";
  if (error != 0) return why + std::strerror(error);
  return why + "only " + std::to_string(std::max(put, 0)) + " of " + std::to_string(asked) + " bytes were written";
}

bool PatchEngine::Progress(std::int32_t count) {
  return request->progressProc != nullptr && request->progressProc(*request, count) != 0;
}

std::int16_t PatchEngine::Fail(std::int16_t status, std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
  return status;
}

}  // namespace patch
