// The watches of open files; see file_watch.h.
#include "platform/host/file_watch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/host/host_io.h"
#include "platform/host/write_behind.h"

namespace platform::host {

namespace {

struct Watched {
  int fd = -1;
  FileWatcher* watcher = nullptr;
  // Counted here from the reported calls, not asked of the descriptor at each write.
  std::uint64_t position = 0;  // where the next write lands
  dev_t device = 0;
  ino_t inode = 0;
  // A lost watch stays in the list, silent, so that EndWatch can still answer false for it.
  bool lost = false;
  bool behind = false;  // its writes are reported by the writer behind the file
};

// Rarely more than one; the calls below cost one test of emptiness while there is none.
std::vector<Watched>& Watches() {
  static std::vector<Watched> watches;
  return watches;
}

// The pointer leads into the vector: it holds only until a watch is added or erased.
Watched* Find(int fd) {
  for (Watched& w : Watches()) {
    if (w.fd == fd) return &w;
  }
  return nullptr;
}

// The writer behind the file reports no more, once its last report is made.
void StopReports(Watched& w) {
  if (!w.behind) return;
  w.behind = false;
  if (WriteBehind* writer = WriteBehindFor(w.fd)) writer->ReportWrites(nullptr);
}

// Called from both sides, when a watch starts and when a writer starts, so the two may come in
// either order.
void StartReports(Watched& w) {
  if (w.lost || !w.watcher->TakesWritesBehind()) return;
  WriteBehind* writer = WriteBehindFor(w.fd);
  if (!writer) return;
  writer->ReportWrites(w.watcher);
  w.behind = true;
}

void Lose(Watched& w) {
  if (w.lost) return;
  // Reports end before Lost is called, so no Wrote from the writer's thread can follow it.
  StopReports(w);
  w.lost = true;
  w.watcher->Lost();
}

}  // namespace

namespace {

bool Start(int fd, FileWatcher& watcher, bool empty) {
  if (Find(fd)) return false;
  struct stat info {};
  // Status first waits for writes made behind, so the size tested here includes them.
  if (Status(fd, &info) != 0 || !S_ISREG(info.st_mode) || (empty && info.st_size != 0)) return false;
  // This Seek reports to AfterSeek like any other, but `fd` is not in the list yet, so a failure
  // here only refuses the watch.
  const off_t position = Seek(fd, 0, SEEK_CUR);
  if (position < 0) return false;
  Watches().push_back({fd, &watcher, static_cast<std::uint64_t>(position), info.st_dev, info.st_ino, false});
  StartReports(Watches().back());
  return true;
}

}  // namespace

bool Watch(int fd, FileWatcher& watcher) { return Start(fd, watcher, true); }

bool WatchReads(int fd, FileWatcher& watcher) { return Start(fd, watcher, false); }

bool EndWatch(int fd) {
  auto& watches = Watches();
  const auto found = std::find_if(watches.begin(), watches.end(), [fd](const Watched& w) { return w.fd == fd; });
  if (found == watches.end()) return false;
  StopReports(*found);
  // Copied out because erasing the entry ends `found`.
  const bool lost = found->lost;
  watches.erase(found);
  // Waits for writes made behind; one that failed means the file does not hold what was seen.
  struct stat info {};
  return !lost && Status(fd, &info) == 0;
}

namespace watch {

void AfterWrite(int fd, const void* data, std::size_t count, ssize_t put) {
  if (Watches().empty()) return;
  Watched* w = Find(fd);
  if (!w || w->lost) return;
  if (put < 0 || static_cast<std::size_t>(put) != count) return Lose(*w);
  if (count == 0) return;
  if (!w->behind) w->watcher->Wrote(w->position, data, count);
  // Advances also when the writer makes the reports, since a later read, or a write reported from
  // here, starts at this offset.
  w->position += count;
}

void AfterRead(int fd, const void* data, ssize_t got) {
  if (Watches().empty()) return;
  Watched* w = Find(fd);
  if (!w || w->lost) return;
  if (got < 0) return Lose(*w);
  if (got > 0) w->watcher->Read(w->position, data, static_cast<std::size_t>(got));
  w->position += static_cast<std::uint64_t>(got);
}

void AfterSeek(int fd, off_t at) {
  if (Watches().empty()) return;
  Watched* w = Find(fd);
  if (!w || w->lost) return;
  if (at < 0) return Lose(*w);
  w->position = static_cast<std::uint64_t>(at);
}

void AfterTruncate(int fd, off_t length, int result) {
  if (Watches().empty()) return;
  Watched* w = Find(fd);
  if (!w || w->lost) return;
  if (result != 0 || length < 0) return Lose(*w);
  // The position stays as it is: cutting or extending a file does not move the descriptor's
  // offset.
  w->watcher->Resized(static_cast<std::uint64_t>(length));
}

void AfterOpen(int fd, int flags) {
  if (Watches().empty() || fd < 0) return;
  // A read-only open counts as harmless only without O_TRUNC, which can empty the file even so.
  if ((flags & O_ACCMODE) == O_RDONLY && (flags & O_TRUNC) == 0) return;
  const int saved = errno;
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  errno = saved;
  for (Watched& w : Watches()) {
    // When fstat fails there is no telling which file was opened, so every watch gives up.
    if (!known || (w.device == info.st_dev && w.inode == info.st_ino)) Lose(w);
  }
}

void AfterClose(int fd) {
  auto& watches = Watches();
  if (watches.empty()) return;
  // Close calls this before it ends the writer, so the writer can still be found and told to stop
  // reporting.
  if (Watched* w = Find(fd)) StopReports(*w);
  // The entry must go, because the system may give the same number to the next file opened.
  std::erase_if(watches, [fd](const Watched& w) { return w.fd == fd; });
}

void AfterStartWriteBehind(int fd) {
  if (Watches().empty()) return;
  if (Watched* w = Find(fd)) StartReports(*w);
}

}  // namespace watch

}  // namespace platform::host
