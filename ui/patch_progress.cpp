// PatchProgressProc and its pump limit.
//
// The next pump time belongs with the patch engine's state in the original layout; it is kept here,
// beside the only routine that reads it, and is reset with ResetProgressPump.
#include "ui/patch_progress.h"

#include "platform/kernel/system_info.h"
#include "ui/progress_window.h"

namespace ui {
namespace {

constexpr std::uint32_t kPumpInterval = 100;  // milliseconds
std::uint32_t gNextPumpTime = 0;

}  // namespace

std::int16_t ReportProgress(std::int32_t count) {
  if (!CurrentProgressWindow()) return 0;
  SetProgressPositionQuiet(static_cast<std::uint32_t>(count));
  const std::uint32_t now = platform::kernel::GetTickCount();
  if (now <= gNextPumpTime) return 0;
  const std::uint16_t answer = PumpProgressWindow();
  PaintProgressBarNow();
  gNextPumpTime = now + kPumpInterval;
  return static_cast<std::int16_t>(answer);
}

std::uint32_t NextPumpTime() { return gNextPumpTime; }
void ResetProgressPump() { gNextPumpTime = 0; }

}  // namespace ui
