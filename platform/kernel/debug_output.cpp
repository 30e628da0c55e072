// OutputDebugString: the line (ANSI) to standard error as UTF-8.
#include "platform/kernel/debug_output.h"

#include <cstdio>
#include <string>

#include "platform/dosfs/ansi.h"

namespace platform::kernel {

void OutputDebugString(std::string_view text) {
  const std::string line = dosfs::AnsiToUtf8(text);
  std::fprintf(stderr, "uqarn: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace platform::kernel
