// PatchProgressProc: the progress routine that the update procedure hands to the patch engine,
// and the patch engine to the decompression engine, during a rebuild.
//
// Every report moves the progress window's position quietly; at most once per 100 milliseconds of
// the tick count the window also handles one message and repaints its bar, and the answer is its
// cancel flag (non-zero: stop). Without a progress window the routine does nothing and answers 0.
// The request is not used; the routine takes any engine's request type.
#pragma once

#include <cstdint>

namespace ui {

// The routine's work, whatever the request.
std::int16_t ReportProgress(std::int32_t count);

template <typename Request>
std::int16_t PatchProgressProc(Request& /*request*/, std::int32_t count) {
  return ReportProgress(count);
}

// The tick count after which the next report pumps (0 at program start).
std::uint32_t NextPumpTime();
void ResetProgressPump();

}  // namespace ui
