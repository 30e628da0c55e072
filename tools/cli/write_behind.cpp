// The writer thread of an output; see write_behind.h.
#include "tools/cli/write_behind.h"

#include <algorithm>

namespace tools::cli {

// Gathers bytes in one buffer and passes each full one through a queue to a second thread, which
// writes it to the output and returns it to the free list. The buffers only circulate, so a caller
// that gets ahead of the output waits in Hand until one comes back. Nothing may be written after
// Finish, because no thread is left to return buffers.
WriteBehind::WriteBehind(OutputFile& out) : out_(out) {
  for (std::size_t i = 0; i < kBuffers; ++i) {
    free_.emplace_back();
    free_.back().reserve(kBufferSize);
  }
  filling_ = std::move(free_.back());
  free_.pop_back();
  thread_ = std::thread([this] { Run(); });
}

WriteBehind::~WriteBehind() {
  std::string ignored;
  if (thread_.joinable()) Finish(ignored);
}

bool WriteBehind::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kBufferSize - filling_.size());
    filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (filling_.size() == kBufferSize) Hand();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

void WriteBehind::Hand() {
  std::unique_lock<std::mutex> lock(mutex_);
  full_.push_back(std::move(filling_));
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
  filling_ = std::move(free_.back());
  free_.pop_back();
  // The buffer still holds the bytes it last carried; clearing drops them and keeps the reserved
  // room.
  filling_.clear();
}

void WriteBehind::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !full_.empty(); });
    if (full_.empty()) return;  // stopping, and nothing left
    std::vector<std::uint8_t> buffer = std::move(full_.front());
    full_.pop_front();
    // After a failure the remaining buffers are dropped unwritten but still go back, or Hand would
    // wait forever.
    if (!failed_) {
      // Unlocked during the slow write, so that the caller can go on queueing and taking buffers.
      lock.unlock();
      std::string error;
      const bool written = out_.Write(buffer, error);
      lock.lock();
      if (!written) {
        failed_ = true;
        error_ = error;
      }
    }
    free_.push_back(std::move(buffer));
    changed_.notify_all();
  }
}

bool WriteBehind::Finish(std::string& error) {
  if (!filling_.empty()) Hand();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
  if (failed_) error = error_;
  return !failed_;
}

}  // namespace tools::cli
