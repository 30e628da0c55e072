// Splitting DOS paths; see path_parts.h.
#include "fs/path_parts.h"

namespace fs {

// Consumes the path from the front, so each search sees only what is left. With the folder gone
// before the dot is sought, "C:\A.B\README" has no extension.
PathParts SplitPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  const std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, slash + 1));
    path.remove_prefix(slash + 1);
  }
  // The last dot counts wherever it stands: ".." splits into name "." and extension ".".
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    parts.name = std::string(path.substr(0, dot));
    parts.ext = std::string(path.substr(dot));
  } else {
    parts.name = std::string(path);
  }
  return parts;
}

// "C:EDIT.EXE" gives just "C:"; followed by FileNameOf, the result spells the original path again.
std::string FolderOf(std::string_view path) {
  const PathParts parts = SplitPath(path);
  return parts.drive + parts.dir;
}

std::string FileNameOf(std::string_view path) {
  const PathParts parts = SplitPath(path);
  return parts.name + parts.ext;
}

// Empty pieces are skipped, so neither the root's backslash nor a doubled one adds a name.
std::vector<std::string> FolderNamesOf(std::string_view path) {
  const std::string dir = SplitPath(path).dir;
  std::vector<std::string> names;
  std::string current;
  for (const char c : dir) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) names.push_back(current);
  return names;
}

}  // namespace fs
