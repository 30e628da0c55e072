// Starting host programs; see start_program.h.
#include "platform/host/start_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace platform::host {

// Walks PATH one entry at a time: "/a::/b" tries /a, then the working folder, then /b. An unset
// PATH finds nothing, while an empty one is a single empty entry.
bool ProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view folders(path);
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(name);
    std::error_code ec;
    // Folders usually carry the execute bit too, so access alone would accept a folder of that
    // name.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

ProcessId StartProgram(const std::vector<std::string>& args, bool quietOutput) {
  if (args.empty()) return -1;
  // posix_spawnp wants pointers to writable strings. `copies` owns them and must not change once
  // its pointers are in `argv`.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quietOutput) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The runtime ignores SIGPIPE (exit_cleanup.cpp); the program started gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // An ignored signal stays ignored across exec, so it has to be reset explicitly; the set counts
  // only with the flag on the next line.
  posix_spawnattr_setsigdefault(&attributes, &pipe);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  // The error comes back as the return value, not through errno. The child is not reaped here; a
  // caller that wants its status waits on the id returned.
  const int failed = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? child : -1;
}

}  // namespace platform::host
