// Printing through lp or lpr.
#include "ui/text_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace ui {
namespace {

bool ExecutableOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view folders(path);
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    // An empty entry is the working folder, as execvp reads it.
    const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<std::string> FindPrintProgram() {
  for (const char* name : {"lp", "lpr"}) {
    if (ExecutableOnPath(name)) return std::string(name);
  }
  return std::nullopt;
}

pid_t StartPrintJob(const std::filesystem::path& hostFile) {
  const auto program = FindPrintProgram();
  if (!program) return -1;
  std::string name = *program;
  // An absolute path begins with '/', so it cannot be taken for an option.
  std::error_code ec;
  std::string file = std::filesystem::absolute(hostFile, ec).string();
  if (ec) return -1;
  std::vector<char*> argv{name.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int failed = posix_spawnp(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? child : -1;
}

}  // namespace ui
