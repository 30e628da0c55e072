// The splash screen: a modal dialog (template 105 of the language library, "Welcome" in English)
// that sizes itself to the vendor's picture, draws it centred above a band of 48 pixels that holds
// the Continue button, and waits until the person dismisses it.
//
// A picture that cannot be loaded leaves the dialog at its template size, empty, with its button
// where the template puts it; nothing is reported. The picture lives exactly as long as the dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/user/messages.h"
#include "shell/language_resources.h"
#include "ui/splash_picture.h"

namespace ui {

using shell::kSplashDialogId;
inline constexpr int kSplashBand = 48;  // the band below the picture that holds the button

// What the dialog holds while it exists; there is at most one.
struct SplashScreen {
  std::optional<Dib> picture;
  platform::gdi::HFONT font{};  // the normal-weight font it made for its controls
};
SplashScreen& CurrentSplash();

// Runs the dialog modally with the picture's path as its creation parameter, then asks the owner
// (if any) to repaint at once. ShowSplash ignores the result; RunSplash returns it: 1 for Continue,
// 2 for a close or Escape, -1 when the dialog could not be made (the run goes on as after a close).
void ShowSplash(platform::user::HWND owner, std::string_view bmpPath);
int RunSplash(platform::user::HWND owner, std::string_view bmpPath);

// The layout around a picture, all in pixels. `window` and `client` are the dialog's current window
// and client sizes, `button` the size of button 1. The window grows to the picture's size plus its
// frame and 8 pixels across, plus the 48-pixel band and 8 pixels down, but never shrinks; the
// button moves to the middle of the band.
struct SplashLayout {
  platform::gdi::SIZE window;
  platform::gdi::POINT button;  // in client coordinates
};
SplashLayout LayOutSplash(platform::gdi::SIZE picture, platform::gdi::SIZE window, platform::gdi::SIZE client,
                          platform::gdi::SIZE button);
// Where the picture is painted in a client rectangle: centred in what lies above the band.
platform::gdi::POINT SplashPicturePosition(const platform::gdi::RECT& client, platform::gdi::SIZE picture);

// The dialog's procedure; WM_INITDIALOG's lParam points to the NUL-terminated ANSI path.
bool SplashDialogProc(platform::user::HWND dialog, platform::user::UINT message, platform::user::WPARAM wParam,
                      platform::user::LPARAM lParam);

}  // namespace ui
