// Message boxes and file choosers of the fltk backend.
//
// Message boxes are our own windows rather than the toolkit's, which cannot be given an owner:
// modal, centred on the owner (or the screen), kept above it, with the owner disabled meanwhile.
// File dialogs use the toolkit's chooser (the desktop's own where FLTK finds GTK, unless told not
// to); the rules of the common dialogs (must exist, ask before replacing) are applied by the
// caller, so the chooser itself asks nothing.
#pragma once

#include <FL/Fl_Window.H>

#include <string>
#include <string_view>

#include "platform/user/display_backend.h"

namespace platform::display::fltk {

int RunMessageBox(const user::MessageBoxRequest& request, Fl_Window* owner);
user::FileDialogAnswer RunFileChooser(const user::FileDialogRequest& request);

// "*.txt;*.DOC" as the toolkit's pattern, letters in either case: "{*.[tT][xX][tT],*.[dD][oO][cC]}";
// "*.*" takes every name.
std::string ToolkitPattern(std::string_view dosPatterns);

}  // namespace platform::display::fltk
