// Thin POSIX wrappers with fault injection; see host_io.h.
#include "platform/host/host_io.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/host/file_watch.h"
#include "platform/host/write_behind.h"

namespace platform::host {

namespace {

struct Fault {
  int callsLeft = 0;  // 0: none armed
  int error = EIO;
};

// One named object for the process, reset by ClearFaults().
struct Hook {
  int callsLeft = 0;  // 0: none armed
  std::function<void()> action;
};

// Each array is indexed by the FileOp's value, so every operation has one fault, one hook and one
// counter of its own.
struct FaultTable {
  std::array<Fault, static_cast<std::size_t>(FileOp::kCount)> armed{};
  std::array<Hook, static_cast<std::size_t>(FileOp::kCount)> hooks{};
  std::array<int, static_cast<std::size_t>(FileOp::kCount)> calls{};
};

FaultTable& Faults() {
  static FaultTable table;
  return table;
}

// The files written behind, by descriptor; rarely more than one. Started and stopped by the thread
// that uses the file layer; other threads only look.
std::vector<std::pair<int, std::unique_ptr<WriteBehind>>>& Deferred() {
  static std::vector<std::pair<int, std::unique_ptr<WriteBehind>>> files;
  return files;
}

// Decides the path of every read, write and seek: a writer means the call goes through it, nullptr
// means straight to the system.
WriteBehind* DeferredFor(int fd) {
  if (Deferred().empty()) return nullptr;
  for (auto& [deferredFd, writer] : Deferred()) {
    if (deferredFd == fd) return writer.get();
  }
  return nullptr;
}

// Waits for the writes made behind `fd`, if any: 0, or -1 with errno when one failed.
int Settle(int fd) {
  WriteBehind* deferred = DeferredFor(fd);
  return deferred ? deferred->Finish() : 0;
}

// Ends writing behind for `fd`: 0, or -1 with errno when a write failed on the way.
int StopWriteBehind(int fd) {
  auto& files = Deferred();
  const auto found = std::find_if(files.begin(), files.end(), [fd](const auto& f) { return f.first == fd; });
  if (found == files.end()) return 0;
  const int result = found->second->Finish();
  // Destroying the writer may change errno, so the error from Finish is kept across the erase.
  const int error = errno;
  files.erase(found);
  errno = error;
  return result;
}

}  // namespace

// `n` counts from now, whatever CallCount says: 1 fails the next call, 0 disarms. A second call
// for the same operation replaces the first.
void FailNthCall(FileOp op, int n, int error) {
  Faults().armed[static_cast<std::size_t>(op)] = Fault{n, error};
}

void BeforeNthCall(FileOp op, int n, std::function<void()> action) {
  Faults().hooks[static_cast<std::size_t>(op)] = Hook{n, std::move(action)};
}

// Drops the counts too, so CallCount starts again from 0.
void ClearFaults() { Faults() = FaultTable{}; }

int CallCount(FileOp op) { return Faults().calls[static_cast<std::size_t>(op)]; }

// Counts the call, then runs a due hook, then looks at the fault. Since the fault is read last, a
// hook can arm one that hits this very call. A fault armed with 3 lets two calls pass (3 to 2, 2
// to 1); the third brings it to 0, sets errno and returns true, and later calls pass again.
bool InjectedFault(FileOp op) {
  auto& table = Faults();
  const auto index = static_cast<std::size_t>(op);
  ++table.calls[index];
  if (Hook& hook = table.hooks[index]; hook.callsLeft > 0 && --hook.callsLeft == 0) {
    // The action is moved out and its slot cleared before it runs, so it may make file calls or
    // arm a new hook for the same operation without destroying the function being run.
    const std::function<void()> action = std::move(hook.action);
    hook = Hook{};
    action();
  }
  Fault& fault = table.armed[index];
  if (fault.callsLeft == 0) return false;
  if (--fault.callsLeft != 0) return false;
  errno = fault.error;
  return true;
}

int Open(const std::filesystem::path& path, int flags) {
  if (InjectedFault(FileOp::kOpen)) return -1;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  watch::AfterOpen(fd, flags);
  return fd;
}

int Create(const std::filesystem::path& path, int flags, mode_t mode) {
  if (InjectedFault(FileOp::kCreate)) return -1;
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, mode);
  // O_WRONLY is added for the report only: a created file always counts as opened for writing,
  // whatever access the flags ask for.
  watch::AfterOpen(fd, flags | O_WRONLY);
  return fd;
}

namespace {

ssize_t ReadWhole(int fd, void* buffer, std::size_t count) {
  // With a writer, the read must go through it, since bytes handed over earlier may not have
  // reached the file yet.
  if (WriteBehind* deferred = DeferredFor(fd)) return deferred->Read(buffer, count);
  std::size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t got = ::read(fd, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    // Bytes already read are not thrown away: if 60 of 100 arrive before an error, the result is
    // 60, and -1 comes only when nothing was read.
    if (got < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t WriteWhole(int fd, const void* buffer, std::size_t count) {
  if (WriteBehind* deferred = DeferredFor(fd)) return deferred->Write(buffer, count);
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t put = ::write(fd, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    // The same rule as for reading: an error after some bytes gives a short count, so callers must
    // compare the result with `count`. The watch takes a short count as lost track.
    if (put < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<std::size_t>(put);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

// Each call that changes a file or moves its position reports to the file's watch (file_watch.h),
// a call that failed on an injected fault too.
ssize_t Read(int fd, void* buffer, std::size_t count) {
  // An injected fault skips the read altogether, so neither the buffer nor the file's position
  // changes.
  const ssize_t got = InjectedFault(FileOp::kRead) ? -1 : ReadWhole(fd, buffer, count);
  watch::AfterRead(fd, buffer, got);
  return got;
}

ssize_t Write(int fd, const void* buffer, std::size_t count) {
  const ssize_t put = InjectedFault(FileOp::kWrite) ? -1 : WriteWhole(fd, buffer, count);
  watch::AfterWrite(fd, buffer, count, put);
  return put;
}

off_t Seek(int fd, off_t offset, int whence) {
  off_t at = -1;
  if (!InjectedFault(FileOp::kSeek)) {
    WriteBehind* deferred = DeferredFor(fd);
    // The writer answers for a file written behind, because the descriptor's own offset need not
    // match what the caller has written so far.
    at = deferred ? deferred->Seek(offset, whence) : ::lseek(fd, offset, whence);
  }
  watch::AfterSeek(fd, at);
  return at;
}

int Close(int fd) {
  // Must come first: it stops the reports through the writer, which StopWriteBehind then destroys.
  watch::AfterClose(fd);
  if (InjectedFault(FileOp::kClose)) {
    // The writer ends even on an injected failure; left in the list, it would be taken for the
    // writer of a later file that gets the same number.
    StopWriteBehind(fd);
    ::close(fd);  // the descriptor is gone either way, as after a failed close(2)
    return -1;
  }
  if (StopWriteBehind(fd) != 0) {
    // The failed write is the error the caller must see, so it is kept whatever close does to
    // errno.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

int Flush(int fd) {
  if (InjectedFault(FileOp::kFlush)) return -1;
  // fsync covers only what the system has been given, so the writer has to finish first.
  if (Settle(fd) != 0) return -1;
  return ::fsync(fd);
}

bool StartWriteBehind(int fd) {
  if (DeferredFor(fd)) return true;
  // The writer takes over at the descriptor's present offset; a descriptor that cannot seek, such
  // as a pipe, is refused here.
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return false;
  auto writer = std::make_unique<WriteBehind>(fd, position);
  // Nothing has been registered yet, so after a false the file goes on being written directly.
  if (!writer->Running()) return false;
  Deferred().emplace_back(fd, std::move(writer));
  // Comes after the writer is registered, since a watch on this file looks it up to have its
  // reports made from there.
  watch::AfterStartWriteBehind(fd);
  return true;
}

WriteBehind* WriteBehindFor(int fd) { return DeferredFor(fd); }

int Truncate(int fd, off_t length) {
  // Pending writes land before the cut; one landing after it could make the file longer again. If
  // one failed, the file is not cut and the watch loses track.
  const int result = Settle(fd) != 0 ? -1 : ::ftruncate(fd, length);
  watch::AfterTruncate(fd, length, result);
  return result;
}

int CreateNew(const std::filesystem::path& path) { return Create(path, O_RDWR | O_EXCL, 0666); }

bool IsSameHostFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {}, second {};
  // Device and inode together name a file, so hard links and symbolic links to one file compare
  // equal. False also when either path cannot be examined.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::optional<HostTime> LastWriteTime(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return HostTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

int Status(int fd, struct stat* info) {
  // After this wait the size and times take in the writes made behind; a failed one makes the
  // whole call fail.
  if (Settle(fd) != 0) return -1;
  return ::fstat(fd, info);
}

int Reserve(int fd, off_t bytes) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes); }

int Rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  if (InjectedFault(FileOp::kRename)) return -1;
  if (replace) return ::rename(from.c_str(), to.c_str());
  // The system checks the name and renames in one step, so no other process can create `to` in
  // between. An existing `to` gives EEXIST.
  const long done = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (done == 0 || errno != EINVAL) return static_cast<int>(done);
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  // Until this call the file has both names.
  return ::unlink(from.c_str());
}

int Exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (InjectedFault(FileOp::kRename)) return -1;
  // Swaps the two names in one step; both must exist. It shares the fault and counter of kRename.
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

int Delete(const std::filesystem::path& path) {
  if (InjectedFault(FileOp::kDelete)) return -1;
  return ::unlink(path.c_str());
}

int Link(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (InjectedFault(FileOp::kLink)) return -1;
  return ::link(from.c_str(), to.c_str());
}

int MakeDir(const std::filesystem::path& path, mode_t mode) {
  if (InjectedFault(FileOp::kMakeDir)) return -1;
  return ::mkdir(path.c_str(), mode);
}

int RemoveDir(const std::filesystem::path& path) {
  if (InjectedFault(FileOp::kRemoveDir)) return -1;
  return ::rmdir(path.c_str());
}

int SetMode(const std::filesystem::path& path, mode_t mode) {
  if (InjectedFault(FileOp::kSetAttributes)) return -1;
  return ::chmod(path.c_str(), mode);
}

int SetTimes(const std::filesystem::path& path, const struct timespec times[2]) {
  if (InjectedFault(FileOp::kSetTimes)) return -1;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Goes through Open, Create, Read and Write, so faults armed for those operations strike inside a
// copy as well as kCopy's own.
int CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (InjectedFault(FileOp::kCopy)) return -1;
  const int in = Open(from, O_RDONLY);
  if (in < 0) return -1;
  struct stat info {};
  // Folders, pipes and devices are refused before the target is touched.
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    errno = EACCES;
    return -1;
  }
  // Asked before Create makes the file: a failed copy deletes only a target it made itself. One
  // that was there before stays, though already emptied by O_TRUNC.
  const bool existed = ::access(to.c_str(), F_OK) == 0;
  const int out = Create(to, O_WRONLY | O_TRUNC, 0666);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return -1;
  }
  std::vector<char> buffer(1 << 16);
  int result = 0;
  // A source of 150000 bytes goes in pieces of 65536, 65536 and 18928; the read that then returns
  // 0 ends the loop.
  for (;;) {
    const ssize_t got = Read(in, buffer.data(), buffer.size());
    if (got < 0) { result = -1; break; }
    if (got == 0) break;
    if (Write(out, buffer.data(), static_cast<std::size_t>(got)) != got) { result = -1; break; }
  }
  // Kept before the closes and the unlink, which may change errno, so the caller learns why the
  // read or write failed.
  const int saved = errno;
  ::close(in);
  if (::close(out) != 0) result = -1;
  if (result != 0 && !existed) ::unlink(to.c_str());
  errno = saved;
  return result;
}

}  // namespace platform::host
