// The progress window.
#include "ui/progress_window.h"

#include <memory>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

using shell::kQuitQuestion;

// Holds the one window record; returning the owning pointer by reference lets creation assign it
// and destruction reset it. The pointer frees only the record: the dialog and the brush are plain
// handles that DestroyProgressWindow must release first.
std::unique_ptr<ProgressWindow>& Current() {
  static std::unique_ptr<ProgressWindow> current;
  return current;
}

// Control 1500's rectangle in the window's client coordinates; false without window or control.
bool BarFrame(gdi::RECT& frame) {
  const ProgressWindow* progress = CurrentProgressWindow();
  if (!progress || !user::IsWindow(progress->window)) return false;
  const user::HWND bar = user::GetDlgItem(progress->window, kProgressBarId);
  gdi::RECT onScreen;
  if (!user::GetWindowRect(bar, onScreen)) return false;
  // GetWindowRect answers in screen coordinates, while painting and invalidating need client ones,
  // so both corners are converted.
  gdi::POINT topLeft{onScreen.left, onScreen.top};
  gdi::POINT bottomRight{onScreen.right, onScreen.bottom};
  user::ScreenToClient(progress->window, topLeft);
  user::ScreenToClient(progress->window, bottomRight);
  frame = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return true;
}

void PaintBar(gdi::HDC dc) {
  const ProgressWindow* progress = CurrentProgressWindow();
  gdi::RECT frame;
  if (!progress || !BarFrame(frame)) return;
  const gdi::RECT bar = ProgressBarRect(progress->position, progress->maximum, frame);
  if (!bar.IsEmpty()) gdi::FillRect(dc, bar, progress->barBrush);
}

// The current window is dereferenced unchecked, so callers test for one first. With a maximum of 0
// every value becomes 0.
std::uint32_t Clamped(std::uint32_t value) {
  const ProgressWindow* progress = CurrentProgressWindow();
  return value > progress->maximum ? progress->maximum : value;
}

}  // namespace

ProgressWindow* CurrentProgressWindow() { return Current().get(); }

gdi::RECT ProgressBarRect(std::uint32_t position, std::uint32_t maximum, const gdi::RECT& frame) {
  const int width = frame.right - frame.left;
  if (maximum == 0 || position == 0 || width <= 0) return {};
  // The exact proportion: the product is taken in 64 bits, so it holds for every position.
  std::uint64_t length = static_cast<std::uint64_t>(position) * static_cast<std::uint64_t>(width) / maximum;
  // SetProgressMaximum does not clamp a position already stored, so it can exceed the maximum:
  // position 80, maximum lowered to 50 and width 201 give 321, cut to 201.
  if (length > static_cast<std::uint64_t>(width)) length = static_cast<std::uint64_t>(width);
  if (length == 0) return {};
  // For position 30 of 100 and width 201 the length is 60, so the bar runs from left + 1 to left +
  // 59. Lengths 1 and 2 leave no pixel between the borders.
  return {frame.left + 1, frame.top + 1, frame.left + static_cast<int>(length) - 1, frame.bottom - 1};
}

bool CreateProgressWindow(user::HWND owner, bool show) {
  // There is only ever one; a second creation replaces the first rather than leaving it orphaned.
  if (Current()) DestroyProgressWindow();
  // The record must be current before the dialog is made, because WM_INITDIALOG arrives during
  // CreateDialogParam and stores the font in it.
  Current() = std::make_unique<ProgressWindow>();
  ProgressWindow& progress = *Current();
  progress.barBrush = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
  progress.window = user::CreateDialogParam(shell::Language().module, kProgressDialogId, owner, ProgressDialogProc, 0);
  // After a failure the record and its brush stay current, with no window, until
  // DestroyProgressWindow or the next creation.
  if (progress.window == user::kNoWindow) return false;
  if (show) {
    user::ShowWindow(progress.window, user::SW_SHOW);
    user::UpdateWindow(progress.window);
    user::MSG message;
    while (user::PeekMessage(message, user::kNoWindow, 0, 0, user::PM_REMOVE)) {
      user::TranslateMessage(message);
      user::DispatchMessage(message);
    }
  }
  // Looked up afresh, since a message handled in the loop may have destroyed the window and left
  // the reference dangling.
  return CurrentProgressWindow() && user::IsWindow(CurrentProgressWindow()->window);
}

void SetProgressText(int controlId, std::string_view ansi) {
  if (const ProgressWindow* progress = CurrentProgressWindow()) user::SetDlgItemText(progress->window, controlId, ansi);
}

void SetProgressMaximum(std::uint32_t value) {
  ProgressWindow* progress = CurrentProgressWindow();
  if (!progress) return;
  progress->maximum = value;
  gdi::RECT frame;
  if (!BarFrame(frame)) return;
  // Erases first, because a larger maximum shortens the bar and PaintBar only adds fill.
  user::InvalidateRect(progress->window, &frame, true);
  user::UpdateWindow(progress->window);
}

void SetProgressPosition(std::uint32_t value) {
  ProgressWindow* progress = CurrentProgressWindow();
  if (!progress) return;
  const std::uint32_t position = Clamped(value);
  // A value already stored by SetProgressPositionQuiet also counts as unchanged, so nothing is
  // invalidated even if the screen still shows an older bar.
  if (position == progress->position) return;
  progress->position = position;
  gdi::RECT frame;
  if (BarFrame(frame)) user::InvalidateRect(progress->window, &frame, false);
}

void SetProgressPositionQuiet(std::uint32_t value) {
  if (ProgressWindow* progress = CurrentProgressWindow()) progress->position = Clamped(value);
}

// When the message is Cancel, dispatching it opens the quit question, so this returns only after
// the answer. The flag is read afterwards and not cleared, so a Yes is reported by every later
// pump for this window.
std::uint16_t PumpProgressWindow() {
  user::MSG message;
  if (user::PeekMessage(message, user::kNoWindow, 0, 0, user::PM_REMOVE)) {
    user::TranslateMessage(message);
    user::DispatchMessage(message);
  }
  const ProgressWindow* progress = CurrentProgressWindow();
  return progress ? progress->cancel : 0;
}

void PaintProgressBarNow() {
  const ProgressWindow* progress = CurrentProgressWindow();
  if (!progress || !user::IsWindow(progress->window)) return;
  const gdi::HDC dc = user::GetDC(progress->window);
  PaintBar(dc);
  user::ReleaseDC(progress->window, dc);
}

void DestroyProgressWindow() {
  std::unique_ptr<ProgressWindow>& current = Current();
  if (!current) return;
  // The dialog goes first, while the record is still current: its WM_DESTROY handler finds the
  // font to delete there.
  if (current->window != user::kNoWindow) user::DestroyWindow(current->window);
  if (current->barBrush != gdi::HBRUSH{}) gdi::DeleteObject(current->barBrush);
  current.reset();
}

bool ProgressDialogProc(user::HWND dialog, user::UINT message, user::WPARAM wParam, user::LPARAM /*lParam*/) {
  ProgressWindow* progress = CurrentProgressWindow();
  switch (message) {
    case user::WM_INITDIALOG:
      if (progress) progress->font = shell::PrepareDialog(dialog);
      return true;
    case user::WM_PAINT: {
      user::PAINTSTRUCT paint;
      // BeginPaint validates the invalid area; without it WM_PAINT would keep coming and the
      // message loop in CreateProgressWindow would not end.
      const gdi::HDC dc = user::BeginPaint(dialog, paint);
      PaintBar(dc);
      user::EndPaint(dialog, paint);
      return true;
    }
    case user::WM_COMMAND:
      if (wParam != user::IDCANCEL) return false;
      if (user::MessageBox(dialog, shell::LoadLanguageString(kQuitQuestion), shell::GetAppTitle(),
                           user::MB_YESNO | user::MB_ICONEXCLAMATION | user::MB_DEFBUTTON2) == user::IDYES) {
        // The message box runs its own message loop, during which the window may go away, so the
        // pointer is fetched again.
        if ((progress = CurrentProgressWindow()) != nullptr) progress->cancel = 1;
      }
      return true;
    case user::WM_CLOSE:
      // Closing the frame becomes a Cancel command, so it leads to the same question.
      shell::PostCancelCommand(dialog);
      return true;
    case user::WM_DESTROY:
      if (progress) shell::DeleteDialogFont(progress->font);
      return false;
    default: return false;
  }
}

}  // namespace ui
