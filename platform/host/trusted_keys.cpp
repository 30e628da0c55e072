// The folders of trusted keys; see trusted_keys.h.
#include "platform/host/trusted_keys.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace platform::host {

std::vector<std::filesystem::path> TrustedKeyFolders() {
  std::vector<std::filesystem::path> folders;
  // A relative or empty XDG_CONFIG_HOME counts as unset, and HOME is tried instead.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    folders.push_back(std::filesystem::path(config) / "uqarn" / "trusted");
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folders.push_back(std::filesystem::path(home) / ".config" / "uqarn" / "trusted");
  }
  folders.emplace_back("/etc/uqarn/trusted");
  return folders;
}

std::vector<std::filesystem::path> TrustedKeyFiles() {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& folder : TrustedKeyFolders()) {
    std::error_code ec;
    std::vector<std::filesystem::path> here;
    // A folder that does not exist sets `ec`, so the loop never starts and the folder adds no
    // files.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // The check follows symbolic links, so a link to a regular file is listed too.
      if (!it->path().filename().string().starts_with(".") && it->is_regular_file(ec)) here.push_back(it->path());
    }
    // Directory order is unspecified. Sorting each folder by itself keeps the user's files ahead
    // of those in /etc.
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  return files;
}

}  // namespace platform::host
