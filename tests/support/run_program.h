// Running an outside program from a test without a shell: an argument vector for posix_spawnp,
// standard input from /dev/null or a file, standard output and error captured, the exit status returned.
// Header-only and used only by *_test.cpp files; not a general process library.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tests {

struct ProgramRun {
  int status = -1;  // exit status, or -1 when the program could not be run or was killed
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH unless it holds a slash) with its arguments; standard input is
// read from `input`.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
  ProgramRun run;
  if (argv.empty()) return run;
  // Close-on-exec, so that a program started by another thread at the same moment does not hold
  // our pipes open; the dup2 onto 1 and 2 clears the flag for the child's own copies.
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]), close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]), close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]), close(errPipe[0]);
    return run;
  }
  // Both pipes are drained together, so that a program filling one while we wait on the other
  // cannot stall.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  for (int open = 2; open > 0;) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  return run;
}

// Whether a program is installed in one of the usual system folders; tests that need one skip
// without it.
inline bool Runnable(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace tests
