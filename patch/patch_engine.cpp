// PatchDispatch and the engine's lifetime: start, rebuild, shut down, reset.
#include "patch/patch_engine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fs/check_sum.h"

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

void PatchEngine::TraceWrite(const void* data, std::int32_t asked, std::int32_t put) {
  if (!trace.valid) return;
  if (put != asked || asked < 0) {
    trace.valid = false;
    return;
  }
  if (asked == 0) return;
  if (trace.stretches.empty() ||
      trace.stretches.back().offset + trace.stretches.back().length != trace.position) {
    if (trace.stretches.size() == kMaxTracedStretches) {
      trace.valid = false;
      return;
    }
    trace.stretches.push_back({trace.position, 0, 0xFFFFFFFF});
  }
  WrittenStretch& s = trace.stretches.back();
  s.reg = fs::Crc32Update(s.reg, {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(asked)});
  s.length += static_cast<std::uint32_t>(asked);
  trace.position += static_cast<std::uint32_t>(asked);
}

namespace {

// CRC-32 arithmetic modulo the polynomial, for joining the checksums of consecutive stretches:
// crc(A B) = crc(A) * x^(8 |B|) + crc(B).
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return p;
}

std::uint32_t PowerOfXModP(std::uint64_t bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 64> t{};
    t[0] = 1u << 30;  // x^1
    for (std::size_t k = 1; k < t.size(); ++k) t[k] = MultiplyModP(t[k - 1], t[k - 1]);
    return t;
  }();
  std::uint32_t p = 1u << 31;  // x^0
  for (unsigned k = 3; bytes != 0; bytes >>= 1, ++k) {
    if (bytes & 1) p = MultiplyModP(table[k % 64], p);
  }
  return p;
}

}  // namespace

std::optional<std::uint32_t> PatchEngine::TracedChecksum(std::uint32_t length) {
  if (!trace.valid) return std::nullopt;
  std::vector<WrittenStretch>& s = trace.stretches;
  std::sort(s.begin(), s.end(), [](const WrittenStretch& a, const WrittenStretch& b) { return a.offset < b.offset; });
  std::uint32_t crc = 0;
  std::uint64_t end = 0;
  for (const WrittenStretch& w : s) {
    if (w.offset != end) return std::nullopt;  // a hole or an overlap
    crc = MultiplyModP(PowerOfXModP(w.length), crc) ^ (w.reg ^ 0xFFFFFFFFu);
    end += w.length;
  }
  if (end != length) return std::nullopt;
  return crc;
}

bool PatchEngine::Progress(std::int32_t count) {
  return request->progressProc != nullptr && request->progressProc(*request, count) != 0;
}

std::int16_t PatchEngine::Fail(std::int16_t status, std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
  return status;
}

}  // namespace patch
