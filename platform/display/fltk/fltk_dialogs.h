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
#include <utility>
#include <vector>

#include "platform/user/display_backend.h"

namespace platform::display::fltk {

int RunMessageBox(const user::MessageBoxRequest& request, Fl_Window* owner);
user::FileDialogAnswer RunFileChooser(const user::FileDialogRequest& request);

// The filters (ANSI description, DOS patterns) in the toolkit's form, a "name\tpattern" line each.
std::string ToolkitFilter(const std::vector<std::pair<std::string, std::string>>& filters);

}  // namespace platform::display::fltk
