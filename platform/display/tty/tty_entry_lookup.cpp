// Finding a built-in terminal entry by name.
#include <string>

#include "platform/display/tty/tty_builtin_entries.h"

namespace platform::display::tty {
namespace {

// Looks a terminal name up among the built-in entries by exact comparison, first as given and then
// reduced to its family, the part before the first '-' or '.'.
const BuiltinEntry* Exactly(std::string_view name) {
  for (const BuiltinEntry& entry : BuiltinEntries()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

const BuiltinEntry* FindBuiltinEntry(std::string_view name) {
  if (const BuiltinEntry* entry = Exactly(name)) return entry;
  const std::string_view family = name.substr(0, name.find_first_of("-."));
  if (family.empty()) return nullptr;
  // "screen.xterm-256color" has the family "screen", so "screen-256color" is tried before plain
  // "screen".
  if (name.find("256color") != std::string_view::npos) {
    if (const BuiltinEntry* entry = Exactly(std::string(family) + "-256color")) return entry;
  }
  return Exactly(family);
}

}  // namespace platform::display::tty
