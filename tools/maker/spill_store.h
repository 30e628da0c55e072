// Bytes the maker makes and holds until the update is written: each plan's difference blocks, the
// compressed bodies of the stretches carried apart, the compressed stream of the whole new file.
// For versions with much in common they are small; for files with little in common each is about
// the size of the new file, up to 2 GiB. All the stores of one make share a budget of memory, and
// a store that would pass it moves its bytes to a scratch file (platform/host/scratch_file.h) and
// keeps the rest there: the update is the same, only where its pieces wait differs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/host/scratch_file.h"

namespace tools::maker {

class ScratchSpace {
 public:
  ScratchSpace(std::filesystem::path folder, std::uint64_t memoryBudget)
      : folder_(std::move(folder)), left_(memoryBudget) {}
  // The first failure of any store's scratch file; empty when there was none.
  std::string error() const;

 private:
  friend class SpillStore;
  bool Take(std::uint64_t bytes);
  void Give(std::uint64_t bytes);
  void Fail(const std::string& error);

  const std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::uint64_t left_;
  std::string error_;
};

// Appended at the end, read anywhere. Not for several threads at once.
class SpillStore {
 public:
  explicit SpillStore(ScratchSpace& space) : space_(space) {}
  ~SpillStore();
  SpillStore(const SpillStore&) = delete;
  SpillStore& operator=(const SpillStore&) = delete;

  // A failure of the scratch file goes to the space's error (and the bytes are lost).
  void Append(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  // Hands bytes [offset, offset + length) to `to`, in pieces; false as soon as `to` returns false
  // or the scratch file cannot be read (then with `error` set).
  bool Read(std::uint64_t offset, std::uint64_t length, const std::function<bool(std::span<const std::uint8_t>)>& to,
            std::string& error) const;

 private:
  bool Spill();  // moves the bytes in memory to a scratch file

  ScratchSpace& space_;
  std::vector<std::uint8_t> memory_;
  std::uint64_t taken_ = 0;  // of the budget: memory_'s capacity
  std::unique_ptr<platform::host::ScratchFile> file_;
  bool failed_ = false;
  std::uint64_t size_ = 0;
};

}  // namespace tools::maker
