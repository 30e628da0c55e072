// The assertion box; see assertion_box.h.
#include "ui/assertion_box.h"

#include "platform/kernel/fatal_app_exit.h"
#include "platform/user/message_box.h"

namespace ui {

// Asks through a message box whether to go on after a failed check: only IDCANCEL ends the
// program, any other answer returns.
void ShowAssertionBox(std::string_view message) {
  using namespace platform::user;
  const int answer = MessageBox(kNoWindow, message, "DebugStr", MB_OKCANCEL | MB_ICONSTOP);
  if (answer == IDCANCEL) platform::kernel::FatalAppExit(0, "ABNORMAL PROGRAM TERMINATION");
}

}  // namespace ui
