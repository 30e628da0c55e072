// Path variables: %WinDir%, %WinDrive% and %ProgramFilesDir%, set once at start, replaced in paths
// that an update file brings from the vendor's machine (its search folder above all).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct PathVariable {
  std::string name;   // without percent signs; compared exactly, case and all
  std::string value;  // what replaces %name%
};

// One process-wide table, in the order in which the names were first set; that is also the order
// of expansion, so a value holding the token of a later variable is expanded too.
class PathVariableTable {
 public:
  // 1 when set; 0 when the name is empty (nothing changes). Setting a name again replaces its value
  // in place.
  int Set(std::string_view name, std::string_view value);
  void Clear();
  const std::vector<PathVariable>& Items() const { return items_; }
  std::int16_t Capacity() const { return capacity_; }

 private:
  std::vector<PathVariable> items_;
  std::int16_t capacity_ = 0;  // grows by count / 8 slots, at least 4 and at most 1024
};

PathVariableTable& PathVariables();

int SetPathVariable(std::string_view name, std::string_view value);

// Replaces every %Name% of the table in the NUL-terminated text in `path`, in table order, each
// replacement searched again from the start. Unknown names and lone percent signs stay. A result
// that would not fit the buffer leaves the path as it was; a replacement that would make the text
// longer than 1023 characters, or the 513th replacement of one name (a value holding its own
// token), ends the expansion of that name. With `collapse`, CollapseBackslashes follows.
void ExpandPathVariables(std::span<char> path, bool collapse);

// Leaves out every backslash after the first character that directly follows another one, so a
// network path keeps its two leading backslashes: C:\WINDOWS\\SYSTEM becomes C:\WINDOWS\SYSTEM.
void CollapseBackslashes(std::span<char> path);

// Sets WinDir, WinDrive and ProgramFilesDir from the file layer and the companion library.
// Called after the 32-bit services are set up.
void InitPathVariables();
void ClearPathVariables();

}  // namespace shell
