// Random access to the bytes of a file or of a buffer, for readers that need a few small pieces of
// a possibly large file (the version resource of a 100 MB program) rather than all of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "base/byte_reader.h"

namespace platform::module {

class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills `out` from `offset`; false (and `out` unspecified) when the range is not all in the file.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class SpanAccess final : public RandomAccess {
 public:
  explicit SpanAccess(base::Bytes bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  base::Bytes bytes_;
};

// A host file opened for reading; closed when destroyed.
class HostFileAccess final : public RandomAccess {
 public:
  // nullptr when the file cannot be opened or is not a regular file.
  static std::unique_ptr<HostFileAccess> Open(const std::filesystem::path& path);
  ~HostFileAccess() override;
  HostFileAccess(const HostFileAccess&) = delete;
  HostFileAccess& operator=(const HostFileAccess&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  HostFileAccess(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

}  // namespace platform::module
