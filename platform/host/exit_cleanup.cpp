// Removing what a run made on signals and at exit; see exit_cleanup.h.
#include "platform/host/exit_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform::host {

namespace {

// Written before the handlers are armed, read by them: nothing else is touched in a handler.
char gHostFolder[4096];
volatile std::sig_atomic_t gArmed = 0;

// The guarded files: a slot's path is written while its flag is clear, and signals are held while
// a slot changes, so a handler sees every armed slot whole.
struct GuardedFile {
  volatile std::sig_atomic_t armed = 0;
  char hostPath[4096];
};
GuardedFile gFiles[8];

void (*volatile gRestorer)() = nullptr;

int gHeldDepth = 0;
sigset_t gHeldBefore;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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

void RemoveEverythingGuarded() {
  for (GuardedFile& file : gFiles) {
    if (file.armed) {
      file.armed = 0;
      ::unlink(file.hostPath);
    }
  }
  if (gArmed) {
    gArmed = 0;
    RemoveHostTreeRaw(gHostFolder);
  }
}

void OnSignal(int signal) {
  RemoveEverythingGuarded();
  if (void (*restore)() = gRestorer) restore();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void AtExit() { RemoveEverythingGuarded(); }

void InstallHandlers() {
  static const bool kInstalled = [] {
    for (int signal : kSignals) std::signal(signal, OnSignal);
    // A write to a pipe whose reader has gone (standard error read by a closed viewer) fails with
    // EPIPE instead of ending the run with its files still on disk. Programs started later get the
    // default back (start_program.cpp).
    std::signal(SIGPIPE, SIG_IGN);
    std::atexit(AtExit);
    return true;
  }();
  (void)kInstalled;
}

}  // namespace

bool RemoveHostTreeRaw(const char* hostFolder) {
  const int dirFd = ::open(hostFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return false;
  EmptyFolder(dirFd, 0);
  ::close(dirFd);
  return ::rmdir(hostFolder) == 0;
}

bool GuardHostFolder(const std::filesystem::path& hostFolder) {
  if (hostFolder.string().size() >= sizeof gHostFolder) return false;
  std::strcpy(gHostFolder, hostFolder.c_str());
  InstallHandlers();
  gArmed = 1;
  return true;
}

void UnguardHostFolder() { gArmed = 0; }

void SetSignalRestorer(void (*restore)()) {
  InstallHandlers();
  gRestorer = restore;
}

int GuardHostFile(const std::filesystem::path& hostPath) {
  if (hostPath.string().size() >= sizeof gFiles[0].hostPath) return -1;
  InstallHandlers();
  const SignalsHeld held;
  for (int slot = 0; slot < static_cast<int>(std::size(gFiles)); ++slot) {
    GuardedFile& file = gFiles[slot];
    if (file.armed) continue;
    std::strcpy(file.hostPath, hostPath.c_str());
    file.armed = 1;
    return slot;
  }
  return -1;
}

void UnguardHostFile(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(gFiles))) gFiles[slot].armed = 0;
}

SignalsHeld::SignalsHeld() {
  if (gHeldDepth++ > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &gHeldBefore);
}

SignalsHeld::~SignalsHeld() {
  if (--gHeldDepth > 0) return;
  pthread_sigmask(SIG_SETMASK, &gHeldBefore, nullptr);
}

}  // namespace platform::host
