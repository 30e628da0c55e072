// The search window: a small modeless dialog (template 109 of the language library, "Find") with a
// Cancel button, shown while the disk search walks folders.
//
// The search pumps it by hand between the entries it examines, one message at a time: only the
// messages of this window and its controls, and paint messages, are handled; every other message
// is taken from the queue and dropped, so that clicks on other windows during a search are lost
// and never arrive later.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/user/messages.h"
#include "shell/language_resources.h"

namespace ui {

using shell::kSearchDialogId;

struct SearchWindow {
  platform::user::HWND window = platform::user::kNoWindow;  // none while no search runs
  std::uint16_t cancel = 0;  // set by Cancel; kept after the window goes, until the next search
  platform::gdi::HFONT font{};  // the normal-weight font the window made for its controls
};

// The one search window of the program, which the window procedure reaches.
SearchWindow& CurrentSearchWindow();

// Clears the cancel flag and creates the window, owned by `owner` (or none); shows and paints it
// when `show` is set. Returns whether the window exists.
bool CreateSearchWindow(platform::user::HWND owner, bool show);
// Handles at most one waiting message; true while the person has not cancelled.
bool PumpSearchWindow();
// Destroys the window if it exists. The cancel flag keeps its value.
void DestroySearchWindow();

bool SearchDialogProc(platform::user::HWND dialog, platform::user::UINT message, platform::user::WPARAM wParam,
                      platform::user::LPARAM lParam);

}  // namespace ui
