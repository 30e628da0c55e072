// The maker's input files, mapped rather than read: its passes go over both files many times (the
// long-match search, each plan's difference, the judging and the compression of stretches), and a
// file up to 2 GiB held whole, twice over, is most of its memory. Mapped pages come from the page
// cache and can be dropped from this process at any moment: a later read maps them in again from
// the cache (or the disk), with the same bytes. (Unlike a copy read at the start, a mapping sees a
// file that another process truncates meanwhile as a fault on the missing pages: the maker's inputs
// are the vendor's own builds, which nothing else writes while it runs.)
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "tools/maker/difference_encoder_matches.h"

namespace tools::maker {

// A regular file mapped read-only for the life of the object.
class MappedInput {
 public:
  // Nothing when the file cannot be opened, is not a regular file or cannot be mapped.
  static std::unique_ptr<MappedInput> Open(const std::filesystem::path& path);
  ~MappedInput();
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Drops every page of the mapping from this process; safe while other threads read it.
  void Release() const;

 private:
  MappedInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_;
  std::size_t size_;
};

// Keeps the pages of the inputs that this process holds under `limit` bytes, whatever the passes
// touch. The passes tell it, now and then, how many bytes of the inputs they have read; every few
// MiB it looks at the process's resident file pages and drops the inputs' pages when they pass the
// limit. (A thread that looks on its own cannot keep up: pages of a file in the cache are mapped in
// at many gigabytes a second, faster than a busy machine schedules such a thread.) Most passes go
// forward through the files, so what they need again soon is mapped in again from the cache.
class ResidentBound {
 public:
  explicit ResidentBound(std::uint64_t limit);
  ~ResidentBound();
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
  int statm_ = -1;
  std::atomic<std::uint64_t> unchecked_{0};
  std::mutex mutex_;  // guards inputs_ and the drops
  std::vector<const MappedInput*> inputs_;
  std::atomic<std::uint64_t> releases_{0};
};

}  // namespace tools::maker
