// FatalAppExit: the message (ANSI) to standard error as UTF-8, then exit status 1.
#include "platform/kernel/fatal_app_exit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dosfs/ansi.h"

namespace platform::kernel {

void FatalAppExit(unsigned /*action*/, std::string_view message) {
  const std::string text = dosfs::AnsiToUtf8(message);
  std::fprintf(stderr, "uqarn: fatal: %s\n", text.c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace platform::kernel
