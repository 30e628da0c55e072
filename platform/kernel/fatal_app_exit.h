// FatalAppExit: ends the program at once after showing why. There is no box to show it in from the
// kernel, so the message goes to standard error and the process exits with status 1.
#pragma once

#include <string_view>

namespace platform::kernel {

// The action word of the original call is accepted and ignored (0 is the only value in use).
[[noreturn]] void FatalAppExit(unsigned action, std::string_view message);

}  // namespace platform::kernel
