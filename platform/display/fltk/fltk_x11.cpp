// Direct X11 calls: the transient-for hint, the window type and whether a display can be reached.
#include "platform/display/fltk/fltk_x11.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include "platform/display/fltk/fltk_display.h"
#include "platform/display/fltk/x_libraries.h"

namespace platform::display::fltk {

void SetTransientFor(Fl_Window* window, Fl_Window* owner) {
  if (!window || !owner || !window->shown() || !owner->shown()) return;
  XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
}

void MarkAsDialog(Fl_Window* window) {
  if (!window || !window->shown()) return;
  const Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(fl_display, fl_xid(window), type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog), 1);
}

bool DisplayReachable() {
  if (!LoadXLibraries()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  // The toolkit draws with fontconfig's fonts and gives up without one.
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace platform::display::fltk
