// The progress window: a modeless dialog (template 10303 of the language library) with a status
// line, a bar painted into a black rectangle, and Cancel, shown while a file is rebuilt.
//
// At most one exists; while it exists it is the current progress window, through which its
// procedure, PatchProgressProc and the patch engine reach it. Cancel asks whether to quit and sets
// the cancel flag only on Yes; the engine stops when PatchProgressProc next pumps.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/user/messages.h"
#include "shell/language_resources.h"

namespace ui {

using shell::kProgressDialogId;
inline constexpr int kProgressTextId = 1450;  // the status line
inline constexpr int kProgressBarId = 1500;   // the black rectangle the bar is painted into

struct ProgressWindow {
  std::uint32_t position = 0;
  std::uint32_t maximum = 100;
  platform::gdi::HBRUSH barBrush{};  // solid, in the system highlight colour
  platform::user::HWND window = platform::user::kNoWindow;
  std::uint16_t cancel = 0;
  platform::gdi::HFONT font{};  // the normal-weight font the window made for its controls
};

// The current progress window, or nullptr.
ProgressWindow* CurrentProgressWindow();

// Makes the progress window (cancel 0, position 0, maximum 100, the bar brush) and its dialog,
// owned by `owner` or none; with `show`, shows and paints it and handles every waiting message.
// Returns whether the dialog exists.
bool CreateProgressWindow(platform::user::HWND owner, bool show);
void SetProgressText(int controlId, std::string_view ansi);
// Sets the maximum; the bar's rectangle is erased and repainted at once.
void SetProgressMaximum(std::uint32_t value);
// Sets the position (at most the maximum); when it changed, the bar's rectangle is invalidated
// without erasing and painted with the next paint message.
void SetProgressPosition(std::uint32_t value);
// Sets the position (at most the maximum) and repaints nothing.
void SetProgressPositionQuiet(std::uint32_t value);
// Handles one waiting message, if any (of any window); returns the cancel flag.
std::uint16_t PumpProgressWindow();
// Paints the bar into the window now.
void PaintProgressBarNow();
// Destroys the dialog and the brush, and the progress window with them.
void DestroyProgressWindow();

// The bar's rectangle in the window's client coordinates for a position, a maximum and the black
// rectangle's client rectangle: empty when nothing is drawn. The bar leaves a one-pixel border of
// the black rectangle around it.
platform::gdi::RECT ProgressBarRect(std::uint32_t position, std::uint32_t maximum, const platform::gdi::RECT& frame);

bool ProgressDialogProc(platform::user::HWND dialog, platform::user::UINT message, platform::user::WPARAM wParam,
                        platform::user::LPARAM lParam);

}  // namespace ui
