// PatchDispatch and the engine's lifetime: start, rebuild, shut down, reset.
#include "patch/patch_engine.h"

#include <cstring>
#include <new>

#include "fs/check_sum.h"

namespace patch {

namespace {

std::unique_ptr<std::uint8_t[]> ZeroFilled(std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
  if (block) std::memset(block.get(), 0, size);
  return block;
}

}  // namespace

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
  bytePatchStorage_ = ZeroFilled(kBytePatchTableSize);
  if (bytePatchStorage_) oldWindowStorage_ = ZeroFilled(kOldWindowSize);
  if (oldWindowStorage_) patchInputStorage_ = ZeroFilled(kPatchInputSize);
  if (patchInputStorage_) patchOutputStorage_ = ZeroFilled(kPatchOutputSize);
  if (!patchOutputStorage_) {
    ShutDown();
    return kPatchNoMemory;
  }
  bytePatches = bytePatchStorage_.get();
  oldWindow = oldWindowStorage_.get();
  patchInput = patchInputStorage_.get();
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

void PatchEngine::TraceWrite(const void* data, std::int32_t asked, std::int32_t put) {
  if (!trace.sequential) return;
  if (put != asked || asked < 0 || trace.position != trace.end) {
    trace.sequential = false;
    return;
  }
  trace.reg = fs::Crc32Update(trace.reg, {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(asked)});
  trace.end += static_cast<std::uint32_t>(asked);
  trace.position = trace.end;
}

bool PatchEngine::Progress(std::int32_t count) {
  return request->progressProc != nullptr && request->progressProc(*request, count) != 0;
}

std::int16_t PatchEngine::Fail(std::int16_t status, std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
  return status;
}

}  // namespace patch
