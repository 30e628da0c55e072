// A named pipe for tests that must prove nothing waits on it, without hanging when something does.
//
// Opening a FIFO for reading blocks until a writer comes. The guard makes the FIFO and, if a run
// takes longer than a few seconds, opens its writing end once and closes it again: a reader stuck in
// open() comes free and reads the end of the file, the run goes on, and Released() tells the test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tests {

class PipeGuard {
 public:
  explicit PipeGuard(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    made_ = ::mkfifo(path_.c_str(), 0666) == 0;
    watcher_ = std::thread([this] { Watch(); });
  }
  ~PipeGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
  }
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;

  bool Made() const { return made_; }
  // True when a reader was found waiting on the pipe and had to be let go.
  bool Released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (wake_.wait_for(lock, std::chrono::seconds(3), [this] { return done_; })) return;
      // O_NONBLOCK: succeeds only while a reader has the pipe open, which here means one waiting.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        released_ = true;
        ::close(fd);
      }
    }
  }

  std::filesystem::path path_;
  bool made_ = false;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool released_ = false;
  std::thread watcher_;
};

}  // namespace tests
