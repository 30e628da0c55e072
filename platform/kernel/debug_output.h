// OutputDebugString: a line for whoever watches the program, never for the user. Windows hands it
// to a debugger; here it goes to standard error, where a person running the program from a
// terminal, or a script, sees why something was left out.
#pragma once

#include <string_view>

namespace platform::kernel {

// `text` is ANSI, one line without its line end.
void OutputDebugString(std::string_view text);

}  // namespace platform::kernel
