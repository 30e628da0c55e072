// The few things the fltk backend asks of X11 directly. The X headers stay inside fltk_x11.cpp:
// they define macros (CursorKind, None, Status ...) that clash with ordinary names.
#pragma once

class Fl_Window;

namespace platform::display::fltk {

// Keeps `window` above `owner` (the transient-for hint); nothing when either is not shown.
void SetTransientFor(Fl_Window* window, Fl_Window* owner);

// Tells the window manager that `window` is a dialog (_NET_WM_WINDOW_TYPE_DIALOG), to be placed,
// decorated and listed as one; nothing when it is not shown. Called right after show(), before
// the toolkit flushes its requests, so that the window manager sees it when it maps the window.
void MarkAsDialog(Fl_Window* window);

}  // namespace platform::display::fltk
