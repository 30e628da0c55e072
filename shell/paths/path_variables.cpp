// Path variables; see path_variables.h.
#include "shell/paths/path_variables.h"

#include <algorithm>
#include <cstring>

#include "fs/file_ops.h"
#include "fs/thirty_two_bit_services.h"

namespace shell {

namespace {

constexpr std::size_t kWorkingLimit = 1023;      // characters of the working text
constexpr int kMostReplacementsPerName = 512;    // more than a 1023-character path can hold honestly

// The view points into the buffer and ends at the first NUL, or at the buffer's end when there is
// none. It is valid only until the buffer is rewritten, so callers build their result in a
// separate string.
std::string_view TextOf(std::span<char> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin()));
}

void Store(std::span<char> buffer, std::string_view text) {
  if (buffer.empty() || text.size() + 1 > buffer.size()) return;
  std::memcpy(buffer.data(), text.data(), text.size());
  buffer[text.size()] = '\0';
}

}  // namespace

int PathVariableTable::Set(std::string_view name, std::string_view value) {
  if (name.empty()) return 0;
  // Assigning in place keeps the name's position, and with it the order of expansion.
  for (PathVariable& item : items_) {
    if (item.name == name) {
      item = PathVariable{std::string(name), std::string(value)};
      return 1;
    }
  }
  // The first variable finds count 0 and capacity 0 and makes room for 4; the fifth raises it to
  // 8. Only from 40 entries on does count / 8 exceed the minimum step: 40 + 5 = 45.
  if (static_cast<std::int16_t>(items_.size()) >= capacity_) {
    const int count = static_cast<int>(items_.size());
    const int grow = std::clamp(count / 8, 4, 1024);
    capacity_ = static_cast<std::int16_t>(std::max(count + grow, count + 1));
    items_.reserve(static_cast<std::size_t>(capacity_));
  }
  items_.push_back(PathVariable{std::string(name), std::string(value)});
  return 1;
}

void PathVariableTable::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
}

PathVariableTable& PathVariables() {
  static PathVariableTable table;
  return table;
}

int SetPathVariable(std::string_view name, std::string_view value) { return PathVariables().Set(name, value); }

void ExpandPathVariables(std::span<char> path, bool collapse) {
  std::string text(TextOf(path));
  for (const PathVariable& item : PathVariables().Items()) {
    const std::string token = "%" + item.name + "%";
    int replaced = 0;
    // Each search restarts at the front, so a token inside the inserted value is found as well. A
    // value equal to its own token never lengthens the text; only the replacement count ends that
    // loop.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token)) {
      if (text.size() - token.size() + item.value.size() > kWorkingLimit) break;
      if (++replaced > kMostReplacementsPerName) break;
      text.replace(at, token.size(), item.value);
    }
  }
  // When Store refuses a text that is too long, the buffer still holds the original path, and the
  // collapse below works on that.
  Store(path, text);
  if (collapse) CollapseBackslashes(path);
}

void CollapseBackslashes(std::span<char> path) {
  const std::string_view text = TextOf(path);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skipping a backslash while another follows keeps the last of each run. Index 0 is exempt, so
    // three leading backslashes become two.
    if (i >= 1 && text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') continue;
    out += text[i];
  }
  Store(path, out);
}

void InitPathVariables() {
  char windows[260] = {};
  fs::WindowsDirectory(windows);
  const std::string_view dir = TextOf(windows);
  const std::string drive = dir.size() >= 2 && dir[1] == ':' ? std::string(dir.substr(0, 2)) : std::string();
  SetPathVariable("WinDir", dir);
  SetPathVariable("WinDrive", drive);

  std::string programFiles;
  if (fs::Use32BitServices()) {
    char folder[260] = {};
    const auto ask = fs::Services32().companion.getProgramFilesDir;
    // The companion's function may be absent, or may return 0 for no answer; both lead to the
    // default folder on the Windows drive.
    if (ask && ask(folder, sizeof folder) != 0) {
      programFiles = TextOf(folder);
    } else {
      programFiles = drive + "\\Program Files";
    }
  } else {
    // What the 16-bit short-name rule makes of "\Program Files".
    programFiles = drive + "\\ProgramF";
  }
  SetPathVariable("ProgramFilesDir", programFiles);
}

void ClearPathVariables() { PathVariables().Clear(); }

}  // namespace shell
