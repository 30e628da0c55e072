/*
 * Moves file writes to a worker thread through a small ring of buffers. The caller's thread copies
 * bytes into the buffer it is filling and hands it over when it is full or the position has
 * jumped; the worker writes the queued pieces oldest first, each at its own offset. The position
 * and the buffer being filled belong to the caller's side and need no lock, while the queue, the
 * busy flags and the first error are shared under the mutex. One condition variable serves both
 * directions, so each waiter checks its own predicate.
 */
#include "platform/host/write_behind.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::host {

WriteBehind::WriteBehind(int fd, off_t position)
    : fd_(fd), position_(position), storage_(MakeUnclearedIoBuffer(kBuffers * kBufferSize)) {
  // Without buffers or a thread, Running() stays false and the destructor has nothing to join.
  if (!storage_) return;
  try {
    worker_ = std::thread(&WriteBehind::Work, this);
  } catch (const std::system_error&) {
  }
}

WriteBehind::~WriteBehind() {
  if (!Running()) return;
  Finish();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

int WriteBehind::Failed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (error_ == 0) return 0;
  errno = error_;
  return -1;
}

void WriteBehind::HandOver() {
  if (filling_ < 0) return;
  const int buffer = filling_;
  filling_ = -1;
  // An empty piece is dropped; its buffer was not marked busy, so the next write can take it
  // again.
  if (pieces_[buffer].length == 0) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // From here until busy_ is cleared the buffer and its piece belong to the worker; taking the
    // lock also makes the bytes copied before it visible there.
    busy_[buffer] = true;
    queued_[(queueStart_ + queueLength_) % kBuffers] = buffer;
    ++queueLength_;
  }
  changed_.notify_all();
}

ssize_t WriteBehind::Write(const void* data, std::size_t count) {
  if (Failed() != 0) return -1;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t left = count;
  while (left > 0) {
    if (filling_ >= 0) {
      const Piece& piece = pieces_[filling_];
      // A piece holds one unbroken run. With 100 bytes at offset 0 and a seek to 500, 0 + 100
      // differs from 500, so the piece is handed over.
      if (piece.offset + static_cast<off_t>(piece.length) != position_ || piece.length == kBufferSize) HandOver();
    }
    if (filling_ < 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      // With both buffers busy the writer waits here, which bounds the memory in use.
      changed_.wait(lock, [this] { return std::find(busy_, busy_ + kBuffers, false) != busy_ + kBuffers; });
      filling_ = static_cast<int>(std::find(busy_, busy_ + kBuffers, false) - busy_);
      pieces_[filling_] = {position_, 0};
    }
    Piece& piece = pieces_[filling_];
    // With 200000 bytes in the piece, a write of 100000 puts 62144 here and the other 37856 in the
    // next buffer.
    const std::size_t n = std::min(left, kBufferSize - piece.length);
    std::memcpy(storage_.get() + static_cast<std::size_t>(filling_) * kBufferSize + piece.length, bytes, n);
    piece.length += n;
    position_ += static_cast<off_t>(n);
    bytes += n;
    left -= n;
  }
  return static_cast<ssize_t>(count);
}

off_t WriteBehind::Seek(off_t offset, int whence) {
  off_t to = -1;
  if (whence == SEEK_SET) {
    to = offset;
  } else if (whence == SEEK_CUR) {
    to = position_ + offset;
  } else if (whence == SEEK_END) {
    // Only the host knows the end, once every write before it is made.
    if (Finish() != 0) return -1;
    // Moving the host's own offset does no harm, as reads and writes here pass explicit offsets.
    to = ::lseek(fd_, offset, SEEK_END);
    if (to < 0) return -1;
  }
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  position_ = to;
  return to;
}

ssize_t WriteBehind::Read(void* buffer, std::size_t count) {
  if (Finish() != 0) return -1;
  std::size_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    const ssize_t got = ::pread(fd_, bytes + done, count - done, position_ + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // An error after some bytes have arrived yields the short count instead.
    if (got < 0 && done == 0) return -1;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  position_ += static_cast<off_t>(done);
  return static_cast<ssize_t>(done);
}

int WriteBehind::Finish() {
  HandOver();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queueLength_ == 0; });
  if (error_ == 0) return 0;
  errno = error_;
  return -1;
}

void WriteBehind::ReportWrites(FileWatcher* watcher) {
  Finish();
  const std::lock_guard<std::mutex> lock(mutex_);
  reporter_ = watcher;
}

void WriteBehind::Work() {
  for (;;) {
    int buffer;
    bool failed;
    FileWatcher* reporter;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return queueLength_ > 0 || stopping_; });
      if (queueLength_ == 0) return;
      // The entry stays queued until its write is over, so an empty queue tells Finish that
      // nothing is under way.
      buffer = queued_[queueStart_];
      failed = error_ != 0;
      reporter = reporter_;
    }
    // After a failure nothing more is written: the file is lost either way, and its user is told.
    int error = 0;
    const Piece piece = pieces_[buffer];
    const std::uint8_t* bytes = storage_.get() + static_cast<std::size_t>(buffer) * kBufferSize;
    for (std::size_t done = 0; !failed && done < piece.length;) {
      const ssize_t put = ::pwrite(fd_, bytes + done, piece.length - done, piece.offset + static_cast<off_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write of zero bytes sets no errno, so EIO stands in.
        error = put < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(put);
    }
    if (reporter && !failed && error == 0 && piece.length > 0) {
      // Reported before the buffer is released, while its bytes cannot be overwritten.
      reporter->Wrote(static_cast<std::uint64_t>(piece.offset), bytes, piece.length);
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (error != 0 && error_ == 0) error_ = error;
      busy_[buffer] = false;
      queueStart_ = (queueStart_ + 1) % kBuffers;
      --queueLength_;
    }
    changed_.notify_all();
  }
}

}  // namespace platform::host
