// Compiled terminal entries carried in the program, so that the terminal display works on a machine
// without terminfo files: the build copies them from the build machine's terminfo.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform::display::tty {

struct BuiltinEntry {
  std::string_view name;
  const unsigned char* bytes;
  std::size_t size;
};
std::span<const BuiltinEntry> BuiltinEntries();

// The entry for a terminal name: the name itself, else its family ("xterm-kitty" as "xterm",
// "screen.xterm-256color" as "screen-256color"); nullptr when none is built in.
const BuiltinEntry* FindBuiltinEntry(std::string_view name);

}  // namespace platform::display::tty
