// The maker's input files, mapped rather than read (platform/host/mapped_file.h): its passes go
// over both files many times (the long-match search, each plan's difference, the judging and the
// compression of stretches), and a file up to 2 GiB held whole, twice over, is most of its memory.
// Mapped pages come from the page cache and can be dropped from this process at any moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/host/mapped_file.h"
#include "tools/maker/difference_encoder_matches.h"

namespace tools::maker {

using MappedInput = platform::host::MappedFile;

// Keeps the pages of the inputs that this process holds under `limit` bytes, whatever the passes
// touch. The passes tell it, now and then, how many bytes of the inputs they have read; every few
// MiB it looks at the process's resident file pages and drops the inputs' pages when they pass the
// limit. (A thread that looks on its own cannot keep up: pages of a file in the cache are mapped in
// at many gigabytes a second, faster than a busy machine schedules such a thread.) Most passes go
// forward through the files, so what they need again soon is mapped in again from the cache.
class ResidentBound {
 public:
  explicit ResidentBound(std::uint64_t limit) : limit_(limit) {}
  ResidentBound(const ResidentBound&) = delete;
  ResidentBound& operator=(const ResidentBound&) = delete;

  // `input` must outlive the bound.
  void Add(const MappedInput* input);
  // Counts `bytes` read from the inputs since the last call; safe on several threads at once.
  void Read(std::uint64_t bytes);
  ReadPace Pace() {
    return [this](std::uint64_t bytes) { Read(bytes); };
  }
  // How many times the pages were dropped.
  std::uint64_t releases() const { return releases_; }

 private:
  std::uint64_t limit_;
  std::atomic<std::uint64_t> unchecked_{0};
  std::mutex mutex_;  // guards inputs_ and the drops
  std::vector<const MappedInput*> inputs_;
  std::atomic<std::uint64_t> releases_{0};
};

}  // namespace tools::maker
