// Watching every change made to one open file, for a caller that would know the file's contents
// from what was written to it instead of reading the file back.
//
// The watch lives at the lowest layer, in the host calls of host_io.h, so that no call above it
// can change the file unseen: every write (with its offset and bytes), every change of length
// (a truncation, or a write of nothing that cuts the file), every move of the position (a seek, a
// read) is taken into account as it is made, and every read is reported with its bytes. Whatever cannot be described so -- a write that
// failed or fell short, a position that is no longer known, a second descriptor opened for writing
// on the same file -- tells the watcher that it has lost track. A reservation (host::Reserve)
// keeps both the length and the bytes, so it needs no report.
//
// With writing behind (write_behind.h) the watcher sees the bytes when they are handed over, or,
// when it takes them so, from the writer's thread as they reach the file; EndWatch waits for them
// to reach the file and says whether they all did.
//
// Watches belong to the thread that uses the file layer, as every host call here does. Changes
// made by other processes are beyond any watch, as they are beyond a read-back that follows them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace platform::host {

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // `count` bytes (at least 1) were written whole at `offset`.
  virtual void Wrote(std::uint64_t offset, const void* data, std::size_t count) = 0;
  // The file's length became `length`: bytes past it are gone, and bytes up to it that were never
  // written read as zeros.
  virtual void Resized(std::uint64_t length) = 0;
  // The file changed in a way that cannot be described; nothing more is reported.
  virtual void Lost() = 0;
  // `count` bytes (at least 1) at `offset` were read into `data`; for a watcher that wants the
  // file's contents from what its user reads anyway.
  virtual void Read(std::uint64_t /*offset*/, const void* /*data*/, std::size_t /*count*/) {}
  // True for a watcher whose Wrote may come from the thread that writes the file behind
  // (write_behind.h), once the bytes have reached the file, so that its work on them is done beside
  // the file layer's thread instead of on it. Its other calls still come from the file layer's
  // thread, and never while such a Wrote runs; the watch's end waits for the last.
  virtual bool TakesWritesBehind() const { return false; }
};

// Starts watching `fd`, a regular file that must be empty; false (and nothing watched) otherwise,
// or when `fd` is watched already. The watch ends with EndWatch or when `fd` is closed.
bool Watch(int fd, FileWatcher& watcher);
// The same for a regular file of any length, for a watcher that follows what is read of it.
bool WatchReads(int fd, FileWatcher& watcher);
// Ends the watch of `fd`: true when it was watched, never lost track, and every write that its
// watcher saw has reached the file.
bool EndWatch(int fd);

// ---- Reports from host_io.cpp, after each call on a descriptor ----
namespace watch {
void AfterWrite(int fd, const void* data, std::size_t count, ssize_t put);
void AfterRead(int fd, const void* data, ssize_t got);
void AfterSeek(int fd, off_t at);
void AfterTruncate(int fd, off_t length, int result);
// A new descriptor: watches of the same file lose track when it may write.
void AfterOpen(int fd, int flags);
void AfterClose(int fd);
void AfterStartWriteBehind(int fd);
}  // namespace watch

}  // namespace platform::host
