// The terminal display: the dialogs of the window system drawn on a character grid with ncurses, for
// a person without X (over ssh, on a console, in a container).
//
// A cell is 4 by 8 dialog units (a character's average width and its height), so a dialog keeps the
// layout of its template; frames, titles, buttons, lists, the readme's text, the progress bar and
// the splash picture are drawn in characters. Keyboard: Tab and Shift-Tab, arrows, Enter for the
// default button, Escape for Cancel, Alt or the underlined letter for a button; PgUp and PgDn
// scroll the readme; the mouse where the terminal reports it.
//
// This header names no ncurses type, so that the selector can choose the backend without seeing it.
#pragma once

#include <memory>

#include "platform/user/display_backend.h"

namespace platform::display::tty {

// Whether the terminal display can be had: standard input and output are terminals, and an entry
// for $TERM (the system's, or one of those built in) can address the cursor.
bool TerminalUsable();

// The backend on standard input and output; nullptr when the terminal cannot be opened.
std::unique_ptr<user::DisplayBackend> MakeTtyDisplay();

}  // namespace platform::display::tty
