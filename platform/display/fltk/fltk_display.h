// The fltk backend: real windows on an X11 display through FLTK 1.3, linked statically, over
// the system's X libraries, loaded when it is made.
//
// This header names no toolkit type, so that the rest of the platform can choose the backend
// without seeing FLTK; everything that includes FLTK headers lives in this folder.
#pragma once

#include <memory>
#include <string>

#include "platform/user/display_backend.h"

namespace platform::display::fltk {

struct FltkOptions {
  // The desktop's own file chooser when FLTK finds one (GTK); false: FLTK's chooser, always the
  // same, as tests want it.
  bool nativeFileChooser = true;
};

// Whether the X libraries can be loaded (x_libraries.h), an X display opened and a font found, so
// that FLTK can start.
bool DisplayReachable();
// Why not, for the person: "no X display is named (DISPLAY is not set)", "the X display :5 cannot be
// reached", or a display without fonts; empty when it can.
std::string WhyNoDisplay();

// The backend; nullptr when the X libraries cannot be loaded.
std::unique_ptr<user::DisplayBackend> MakeFltkDisplay(FltkOptions options = {});

}  // namespace platform::display::fltk
