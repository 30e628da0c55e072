// The one message queue of the program.
//
// Messages posted to any window wait here in order. PeekMessage takes them one at a time and may
// look only at the messages of one window; when nothing posted matches it lets the display turn
// waiting input into messages (Poll) and looks again, and when still nothing matches it hands out a
// WM_PAINT for a window that needs painting (which stays due until the window is painted). That
// is what lets a loop handle exactly one message and drop others, as the search window's pump does.
#pragma once

#include <cstddef>

#include "platform/user/messages.h"

namespace platform::user {

bool PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void PostQuitMessage(int exitCode);

enum PeekFlags : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1, PM_NOYIELD = 2 };
// filter: only messages for that window (kNoWindow: any). first, last: a range of message numbers
// (both 0: any). Returns false when nothing matches.
bool PeekMessage(MSG& message, HWND filter, UINT first, UINT last, UINT flags);
// Keyboard messages would become characters here; the displays post characters themselves.
bool TranslateMessage(const MSG& message);
// Calls the procedure of the message's window; a message for a window that is gone does nothing.
// A WM_PAINT that the procedure leaves unpainted is taken as painted, so that it is not handed out
// again and again.
LRESULT DispatchMessage(const MSG& message);

// Messages waiting (tests).
std::size_t QueuedMessageCount();
// Drops every waiting message (tests).
void ClearMessageQueue();

}  // namespace platform::user
