// The search window and its pump.
#include "ui/search_window.h"

#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "shell/language_texts.h"

namespace ui {

namespace user = platform::user;

// Keeps one search window in a function-local static, so the dialog procedure and the create, pump
// and destroy calls share its handle, cancel flag and font. A caller creates the window, pumps
// between units of work until the pump returns false, then destroys it. Cancelling just sets the
// flag, which the pump reports.
SearchWindow& CurrentSearchWindow() {
  static SearchWindow search;
  return search;
}

bool CreateSearchWindow(user::HWND owner, bool show) {
  SearchWindow& search = CurrentSearchWindow();
  search.cancel = 0;
  search.window = user::CreateDialogParam(shell::Language().module, kSearchDialogId, owner, SearchDialogProc, 0);
  if (search.window != user::kNoWindow && show) {
    user::ShowWindow(search.window, user::SW_SHOW);
    user::UpdateWindow(search.window);
  }
  return search.window != user::kNoWindow;
}

bool PumpSearchWindow() {
  SearchWindow& search = CurrentSearchWindow();
  user::MSG message;
  if (user::PeekMessage(message, user::kNoWindow, 0, 0, user::PM_REMOVE)) {
    const user::HWND window = search.window;
    // The check for no window comes first: a message without a window, or a window without a
    // parent, would otherwise match an absent search window.
    const bool ours = window != user::kNoWindow &&
                      (message.hwnd == window || user::GetParent(message.hwnd) == window);
    if (ours || message.message == user::WM_PAINT) {
      user::TranslateMessage(message);
      user::DispatchMessage(message);
    }
  }
  return search.cancel == 0;
}

void DestroySearchWindow() {
  SearchWindow& search = CurrentSearchWindow();
  if (search.window != user::kNoWindow) user::DestroyWindow(search.window);
  search.window = user::kNoWindow;
}

bool SearchDialogProc(user::HWND dialog, user::UINT message, user::WPARAM wParam, user::LPARAM /*lParam*/) {
  SearchWindow& search = CurrentSearchWindow();
  switch (message) {
    case user::WM_INITDIALOG:
      search.font = shell::PrepareDialog(dialog);
      return true;
    case user::WM_COMMAND:
      if (wParam == user::IDCANCEL) {
        search.cancel = 1;
        return true;
      }
      return false;
    case user::WM_CLOSE:
      // Closing becomes the Cancel command, so the flag is set in one place and the window stays
      // until DestroySearchWindow.
      shell::PostCancelCommand(dialog);
      return true;
    case user::WM_DESTROY:
      // Sent from inside DestroyWindow, while the font handle is still held here.
      shell::DeleteDialogFont(search.font);
      return false;
    default: return false;
  }
}

}  // namespace ui
