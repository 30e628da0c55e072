// Direct X11 calls: the transient-for hint, the window type and whether (or why not) a display can
// be reached.
#include "platform/display/fltk/fltk_x11.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <string>

#include "platform/display/fltk/fltk_display.h"
#include "platform/display/fltk/x_libraries.h"

namespace platform::display::fltk {

// Talks to Xlib and fontconfig directly, where the toolkit is not enough. The two window hints
// need an X window to exist, so they do nothing before show(). WhyNoDisplay goes through the
// conditions for starting in order (name, libraries, connection, fonts) and reports the first that
// fails; DisplayReachable is the same test reduced to yes or no.
void SetTransientFor(Fl_Window* window, Fl_Window* owner) {
  if (!window || !owner || !window->shown() || !owner->shown()) return;
  XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
}

void MarkAsDialog(Fl_Window* window) {
  if (!window || !window->shown()) return;
  const Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  // For format 32 Xlib reads the data as an array of longs, which an Atom matches; the 1 counts
  // items, not bytes.
  XChangeProperty(fl_display, fl_xid(window), type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog), 1);
}

std::string WhyNoDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "no X display is named (DISPLAY is not set)";
  // The libraries must be loaded before the first X call below.
  if (!LoadXLibraries()) return std::string("the X libraries cannot be loaded (") + XLibrariesError() + ")";
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::string("the X display ") + name + " cannot be reached";
  XCloseDisplay(display);
  // The toolkit draws with fontconfig's fonts and gives up without one.
  bool found = false;
  if (FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern matches every font, so one result is enough.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  if (!found) {
    return std::string("the X display ") + name +
           " can be reached, but no font for the windows is installed (fontconfig finds none; a TrueType font such as "
           "DejaVu Sans will do)";
  }
  return {};
}

// Each call opens and closes a connection of its own.
bool DisplayReachable() { return WhyNoDisplay().empty(); }

}  // namespace platform::display::fltk
