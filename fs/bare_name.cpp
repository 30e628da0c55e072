// The bare-name rule; see bare_name.h.
#include "fs/bare_name.h"

#include <algorithm>

namespace fs {

bool IsBareName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  if (name.find_first_of(":\\/") != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where plain char is signed, 0xE9 is -23 and would pass as below 32, so without the cast
    // accented names would be refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
}

}  // namespace fs
