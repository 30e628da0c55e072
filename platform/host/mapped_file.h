// Files mapped read-only into memory, for a program that reads large files many times over, in
// any order, without holding them whole: the pages come from the page cache and can be dropped from
// the process at any moment, to be mapped in again, with the same bytes, when they are read again.
//
// A mapping shows the file as it is now, not as it was when it was mapped. When another program
// cuts the file short, the pages past its new end are gone, and reading one would end the process
// (SIGBUS). A MappedFile reads such pages as zeros instead and remembers that its file changed;
// its user asks Changed() once its reads are done and throws away whatever it made of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace platform::host {

class MappedFile {
 public:
  // Nothing when the file cannot be opened, is not a regular file or cannot be mapped.
  static std::unique_ptr<MappedFile> Open(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Drops every page of the mapping from this process; safe while other threads read it.
  void Release() const;
  // True when a read found pages of the file missing, or the file's size or last-write time is no
  // longer what it was when it was opened: what was read may not be one version of the file.
  bool Changed() const;

 private:
  MappedFile(int fd, const std::uint8_t* data, std::size_t size, int slot);
  int fd_;
  const std::uint8_t* data_;
  std::size_t size_;
  int slot_;  // in the table of mappings that the fault handler knows, -1 for an empty file
  std::int64_t modified_ = 0;  // nanoseconds, as opened
};

// The bytes of this process's resident pages that files back (mapped files and the program's own
// code); nothing when the system does not tell.
std::optional<std::uint64_t> ResidentFileBytes();

}  // namespace platform::host
