// Removing the staging directory on signals and at exit; see staging_guard.h.
#include "shell/staging_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/dosfs/dos_path.h"
#include "shell/staging_dir.h"

namespace shell {

namespace {

// Written before the handlers are armed, read by them: nothing else is touched in a handler.
char gHostFolder[4096];
volatile std::sig_atomic_t gArmed = 0;

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Empties the folder open at `dirFd` and reports whether every entry went. Depth-limited so that a
// handler's stack stays small; the payload never makes folders at all.
bool EmptyFolder(int dirFd, int depth) {
  bool all = true;
  char buffer[2048];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (::unlinkat(dirFd, name, 0) == 0) continue;
      // Not a file: a folder (opened without following a link), emptied and removed in turn.
      const int child = depth < 16 ? ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
      if (child < 0) {
        all = false;
        continue;
      }
      const bool emptied = EmptyFolder(child, depth + 1);
      ::close(child);
      if (!emptied || ::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) all = false;
    }
  }
  return all;
}

void OnSignal(int signal) {
  if (gArmed) {
    gArmed = 0;
    RemoveHostTreeRaw(gHostFolder);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void AtExit() {
  if (gArmed) {
    gArmed = 0;
    RemoveHostTreeRaw(gHostFolder);
  }
}

}  // namespace

bool RemoveHostTreeRaw(const char* hostFolder) {
  const int dirFd = ::open(hostFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return false;
  EmptyFolder(dirFd, 0);
  ::close(dirFd);
  return ::rmdir(hostFolder) == 0;
}

void GuardStagingDir() {
  const auto resolved = platform::dosfs::Resolve(StagingDir(), platform::dosfs::NameView::kLong);
  if (!resolved || resolved->host.string().size() >= sizeof gHostFolder) return;
  std::strcpy(gHostFolder, resolved->host.c_str());
  static const bool kInstalled = [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, OnSignal);
    std::atexit(AtExit);
    return true;
  }();
  (void)kInstalled;
  gArmed = 1;
}

void UnguardStagingDir() { gArmed = 0; }

}  // namespace shell
