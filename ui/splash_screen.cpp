// The splash screen.
#include "ui/splash_screen.h"

#include <algorithm>
#include <string>

#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "shell/language_texts.h"

namespace ui {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

// The same number as IDOK, so pressing the button reaches the WM_COMMAND case that ends the dialog
// with 1.
constexpr int kContinueId = 1;

// Lays the dialog out around the picture it holds: window to 0, 0 with the new size, button 1 into
// the band, all without repainting (the dialog is not shown yet).
void LayOutAround(user::HWND dialog, const Dib& picture) {
  const DibLayout dib = ReadDibLayout(picture);
  gdi::RECT window, client;
  user::GetWindowRect(dialog, window);
  user::GetClientRect(dialog, client);
  const user::HWND button = user::GetDlgItem(dialog, kContinueId);
  gdi::RECT buttonRect;
  // Without a button the rectangle affects only the button's position, which is then not used; the
  // window's new size does not depend on it.
  const bool haveButton = user::GetWindowRect(button, buttonRect);
  const SplashLayout layout = LayOutSplash({dib.width, dib.height}, {window.Width(), window.Height()},
                                           {client.Width(), client.Height()},
                                           {buttonRect.Width(), buttonRect.Height()});
  user::MoveWindow(dialog, 0, 0, layout.window.cx, layout.window.cy, false);
  if (haveButton) {
    user::MoveWindow(button, layout.button.x, layout.button.y, buttonRect.Width(), buttonRect.Height(), false);
  }
}

// BeginPaint and EndPaint run even with no picture, because a window whose update region is not
// validated goes on receiving WM_PAINT.
void Paint(user::HWND dialog) {
  user::PAINTSTRUCT paint;
  const gdi::HDC dc = user::BeginPaint(dialog, paint);
  if (const auto& picture = CurrentSplash().picture) {
    const DibLayout dib = ReadDibLayout(*picture);
    gdi::RECT client;
    user::GetClientRect(dialog, client);
    const gdi::POINT at = SplashPicturePosition(client, {dib.width, dib.height});
    DrawDib(*picture, dc, at.x, at.y, dib.width, dib.height);
  }
  user::EndPaint(dialog, paint);
}

}  // namespace

// The dialog procedure fills this at WM_INITDIALOG, Paint reads it and WM_DESTROY empties it. A
// second dialog opened meanwhile would overwrite the first one's picture and font.
SplashScreen& CurrentSplash() {
  static SplashScreen splash;
  return splash;
}

// With a frame of 6 by 25, a 600 by 340 picture needs a window of 600 + 6 + 8 = 614 by 340 + 25 +
// 48 + 8 = 421. An 80 by 24 button then goes to x = 267, y = 360.
SplashLayout LayOutSplash(gdi::SIZE picture, gdi::SIZE window, gdi::SIZE client, gdi::SIZE button) {
  const int frameWidth = window.cx - client.cx;
  const int frameHeight = window.cy - client.cy;
  SplashLayout layout;
  layout.window.cx = std::max(picture.cx + frameWidth + 8, window.cx);
  layout.window.cy = std::max(picture.cy + frameHeight + kSplashBand + 8, window.cy);
  // Taken from the final height, so the button sits at the bottom even when the window was already
  // tall enough and did not grow.
  const int newClientHeight = layout.window.cy - frameHeight;
  // The button is centred on the window's width rather than the client's; the frame is the same on
  // both sides, so this puts it half a frame (3 pixels) right of the client's middle, as the
  // dialog has always placed it.
  layout.button.x = (layout.window.cx - button.cx) / 2;
  layout.button.y = newClientHeight - kSplashBand + (kSplashBand - button.cy) / 2;
  return layout;
}

// For the same picture the client is 608 by 396 and the band starts at 348, which gives 4, 4.
gdi::POINT SplashPicturePosition(const gdi::RECT& client, gdi::SIZE picture) {
  const int bottom = client.bottom - kSplashBand;
  return {(client.right - picture.cx - client.left) / 2, (bottom - picture.cy - client.top) / 2};
}

void ShowSplash(user::HWND owner, std::string_view bmpPath) { RunSplash(owner, bmpPath); }

int RunSplash(user::HWND owner, std::string_view bmpPath) {
  // The copy adds the terminating NUL that a string_view need not have. It lives until the modal
  // call returns, so the pointer is still valid at WM_INITDIALOG.
  const std::string path(bmpPath);
  const int result = user::DialogBoxParam(shell::Language().module, kSplashDialogId, owner, SplashDialogProc,
                                          reinterpret_cast<user::LPARAM>(path.c_str()));
  if (owner != user::kNoWindow) user::UpdateWindow(owner);
  return result;
}

bool SplashDialogProc(user::HWND dialog, user::UINT message, user::WPARAM wParam, user::LPARAM lParam) {
  SplashScreen& splash = CurrentSplash();
  switch (message) {
    case user::WM_INITDIALOG: {
      splash.font = shell::GiveNormalWeightFont(dialog);
      const char* path = reinterpret_cast<const char*>(lParam);
      splash.picture = path ? LoadDib(path) : std::nullopt;
      // Sizing comes before CenterWithThreeDLook, which therefore works on the final window size.
      if (splash.picture) LayOutAround(dialog, *splash.picture);
      shell::CenterWithThreeDLook(dialog);
      return true;
    }
    case user::WM_PAINT: Paint(dialog); return true;
    case user::WM_COMMAND:
      if (wParam == user::IDOK || wParam == user::IDCANCEL) {
        user::EndDialog(dialog, wParam);
        return true;
      }
      return false;
    case user::WM_CLOSE: shell::PostCancelCommand(dialog); return true;
    // Cleaning up here rather than at EndDialog also covers a dialog ended by DestroyWindow.
    case user::WM_DESTROY:
      shell::DeleteDialogFont(splash.font);
      splash.picture.reset();
      return false;
    default: return false;
  }
}

}  // namespace ui
