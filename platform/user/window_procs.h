// The procedures of the window classes, for the window manager's dispatch. Not for the system's code.
#pragma once

#include "platform/user/messages.h"

namespace platform::user::internal {

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Called by the window manager when a list box's size or contents change: whether it shows its
// vertical scroll bar.
bool ListNeedsScrollBar(HWND window);

// The painting state of a window that goes away (painting.cpp).
void ForgetPainting(HWND window);

}  // namespace platform::user::internal
