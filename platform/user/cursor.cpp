// The arrow and the hourglass.
#include "platform/user/cursor.h"

#include "platform/user/display_backend.h"

namespace platform::user {
namespace {
HCURSOR gCurrent{IDC_ARROW};
}

HCURSOR LoadCursor(module::ModuleHandle instance, std::uint16_t id) {
  // Only instance 0 offers these two shapes. The handle is the id itself, so nothing is allocated
  // or needs freeing.
  if (instance.value != 0 || (id != IDC_ARROW && id != IDC_WAIT)) return HCURSOR{};
  return HCURSOR{id};
}

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR previous = gCurrent;
  // A zero handle, as LoadCursor returns on failure, leaves the cursor unchanged.
  if (cursor == HCURSOR{}) return previous;
  gCurrent = cursor;
  // Setting the same cursor again does not reach the display.
  if (cursor != previous) {
    CurrentDisplay().CursorChanged(static_cast<std::uint16_t>(cursor) == IDC_WAIT ? CursorKind::kWait
                                                                                  : CursorKind::kArrow);
  }
  return previous;
}

}  // namespace platform::user
