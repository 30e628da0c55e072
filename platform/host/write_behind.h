// Writes to one file made by a thread of their own, so that the writer goes on with its work while
// the kernel copies and files away the bytes.
//
// A write returns as soon as its bytes are copied into one of a few fixed buffers; writes that
// follow each other in the file share a buffer, so the file is written in large pieces. The file
// keeps its meaning for its user: a seek moves a position kept here, a read or a flush first waits
// for every write before it, and the end of the file is asked of the host only once the writes
// before it are done. A write that the host refuses makes every later call fail with its error,
// and `Finish` reports it, so a caller that checks the close learns of every lost byte.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/host/file_watch.h"
#include "platform/host/io_buffer.h"

namespace platform::host {

class WriteBehind {
 public:
  // For `fd`, open for writing and positioned at `position`.
  WriteBehind(int fd, off_t position);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // False when there was no memory for the buffers or no thread; the file is then written directly.
  bool Running() const { return worker_.joinable(); }

  ssize_t Write(const void* data, std::size_t count);
  off_t Seek(off_t offset, int whence);
  ssize_t Read(void* buffer, std::size_t count);
  // Waits until every write is made; 0, or -1 with errno set to the first write's failure.
  int Finish();
  // From now on, each piece that reaches the file is reported to `watcher` (none: nothing is
  // reported) from the writer's thread; waits first for the writes made so far.
  void ReportWrites(FileWatcher* watcher);

 private:
  // Two buffers: one filled while the other is written. The thread sleeps and wakes once a piece,
  // so the pieces are as large as the memory budget of the headless apply allows: its whole run is
  // to stay under 4 MiB resident, and the program and its engines take about 3.3 MiB of that.
  static constexpr int kBuffers = 2;
  static constexpr std::size_t kBufferSize = 1 << 18;

  struct Piece {
    off_t offset = 0;
    std::size_t length = 0;
  };

  void Work();
  void HandOver();  // queues the buffer being filled, if it holds anything
  int Failed();     // -1 with errno set when a write has failed, else 0

  const int fd_;
  off_t position_;
  IoBuffer storage_;
  Piece pieces_[kBuffers];
  int filling_ = -1;  // the buffer this side fills, -1: none
  std::mutex mutex_;
  std::condition_variable changed_;
  int queued_[kBuffers] = {};  // a ring of buffers handed over, oldest first
  int queueStart_ = 0;
  int queueLength_ = 0;
  bool busy_[kBuffers] = {};  // handed over and not yet written
  int error_ = 0;
  bool stopping_ = false;
  FileWatcher* reporter_ = nullptr;
  std::thread worker_;
};

// The writer behind `fd`, if its writes are made behind (host_io.h's StartWriteBehind); for the
// file layer's own thread.
WriteBehind* WriteBehindFor(int fd);

}  // namespace platform::host
