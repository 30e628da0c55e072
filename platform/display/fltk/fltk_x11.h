// The few things the fltk backend asks of X11 directly. The X headers stay inside fltk_x11.cpp:
// they define macros (CursorKind, None, Status ...) that clash with ordinary names.
#pragma once

class Fl_Window;

namespace platform::display::fltk {

// Keeps `window` above `owner` (the transient-for hint); nothing when either is not shown.
void SetTransientFor(Fl_Window* window, Fl_Window* owner);

}  // namespace platform::display::fltk
