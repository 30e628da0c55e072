// The X client libraries, loaded when a window is first wanted (cmake/x11_on_demand.cmake tells
// why and how): until then no X function may be called, and the program starts without them.
#pragma once

#include <string>

namespace platform::display::fltk {

// Loads the desktop's X libraries and binds every X function that the toolkit and the fltk backend
// call; true when all are there. Only the first call loads; later calls give its result. In a build
// that links the X libraries, always true.
bool LoadXLibraries();

// Why LoadXLibraries() failed ("libXft.so.2: cannot open shared object file ..."); empty when it
// did not, or was not called.
const std::string& XLibrariesError();

}  // namespace platform::display::fltk
