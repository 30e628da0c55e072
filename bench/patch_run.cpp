// Running the patch tools for the patch benchmarks.
#include "bench/patch_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

// Passed to posix_spawn below, so the command inherits the benchmark's environment.
extern char** environ;

namespace bench {

namespace fsys = std::filesystem;

// When `time` itself can't be started, the returned Run keeps its defaults: status -1, zero
// seconds and zero peak.
Run Spawn(const std::vector<std::string>& command, const std::string& log) {
  // A writable array, since mkstemp fills in the X's in place; `time -o` then writes to that name.
  char stats[] = "/tmp/bench_patch_time_XXXXXX";
  const int statsFd = mkstemp(stats);
  if (statsFd >= 0) ::close(statsFd);
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", stats};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  // These pointers borrow from `args`, which must stay unchanged until the spawn.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open of descriptor 1: sharing its file offset keeps output and errors from
  // overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(stats);
    std::string line, last;
    while (std::getline(in, line)) {
      if (!line.empty()) last = line;  // "Command exited with non-zero status" may come first
    }
    // %M is in KiB; an empty report gives 0.
    run.peakKib = std::atol(last.c_str());
  }
  posix_spawn_file_actions_destroy(&actions);
  ::unlink(stats);
  return run;
}

bool SameFiles(const fsys::path& a, const fsys::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  // Passing both ends makes files of different lengths unequal, even when one begins with the
  // other.
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// Sorts its own copy; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and an empty list 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench
