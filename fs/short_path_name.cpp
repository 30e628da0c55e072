// The 16-bit short-name rule; see short_path_name.h.
#include "fs/short_path_name.h"

#include "platform/dosfs/short_name.h"

namespace fs {

std::string ReduceToShortPath(std::string_view path) {
  std::string kept(path.substr(0, 3));
  for (char ch : path.substr(std::min<std::size_t>(3, path.size()))) {
    if (std::string_view(" :+,;=[]").find(ch) == std::string_view::npos) kept += ch;
  }

  // Split as the run-time library splits a path: drive, directory, base name, extension.
  std::string_view rest = kept;
  std::string_view drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  const auto lastSlash = rest.find_last_of("\\/");
  const std::string_view dir = lastSlash == std::string_view::npos ? std::string_view{} : rest.substr(0, lastSlash + 1);
  const std::string_view name = lastSlash == std::string_view::npos ? rest : rest.substr(lastSlash + 1);
  const auto dot = name.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);

  std::string result(drive);
  std::size_t start = 0;
  while (start < dir.size()) {
    const auto end = dir.find_first_of("\\/", start);
    // A folder that already has an 8.3 name with an extension ("PROGRAMS.OLD", or an alias such as
    // "DI~E0VDS.ABC", which is how the 16-bit view shows "dir.abcd") keeps it whole: cut to eight
    // characters it would name another folder, or none. The fixed rule cuts every folder to eight.
    const std::string_view folder = dir.substr(start, end - start);
    result += platform::dosfs::IsShortName(folder) ? folder : folder.substr(0, 8);
    result += dir[end];
    start = end + 1;
  }
  result += base.substr(0, 8);
  result += ext.substr(0, 4);
  return result;
}

}  // namespace fs
