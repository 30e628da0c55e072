// Painting: update regions, paint messages and device contexts of windows.
//
// A window collects what needs repainting in one update rectangle. The queue hands out WM_PAINT for
// a visible window with a non-empty update rectangle when nothing else is waiting (and BeginPaint
// empties it); UpdateWindow sends it at once. Erasing forgets what the window had drawn in the area
// (the display shows the window's background there again). Drawing goes into the window's picture
// in client coordinates and to the display as it happens.
//
// Windows here never clip their children: what a dialog paints over a control's area is drawn over
// the control, which is how the progress bar is painted into its black rectangle.
#pragma once

#include "platform/gdi/device_context.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace platform::user {

// rect: client coordinates; nullptr for the whole client area. Children inside the area are
// invalidated with it.
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
bool ValidateRect(HWND window, const RECT* rect);
// Sends WM_PAINT now to the window and then to its children, each that needs it.
bool UpdateWindow(HWND window);

gdi::HDC BeginPaint(HWND window, PAINTSTRUCT& paint);
bool EndPaint(HWND window, const PAINTSTRUCT& paint);
gdi::HDC GetDC(HWND window);
int ReleaseDC(HWND window, gdi::HDC dc);

// The first window that the queue should send WM_PAINT to: visible, with something to paint, and
// `filter` itself unless it is kNoWindow. Parents come before their children.
HWND WindowToPaint(HWND filter);

}  // namespace platform::user
