// A file without a name for work that makes more bytes than it should hold in memory: written at
// its end, read back anywhere, and gone from the disk when the object goes (or the process ends,
// however it ends), since no name ever reaches it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace platform::host {

class ScratchFile {
 public:
  // In `folder`; nothing, with `error` saying why, when no file can be made there.
  static std::unique_ptr<ScratchFile> Create(const std::filesystem::path& folder, std::string& error);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Appends all of `bytes`; false with `error` set when the disk refuses them.
  bool Append(std::span<const std::uint8_t> bytes, std::string& error);
  // Fills `into` from `offset`, which with its size lies within what was appended.
  bool Read(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) const;
  std::uint64_t size() const { return size_; }

 private:
  ScratchFile(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
  int fd_;
  std::filesystem::path folder_;  // for messages
  std::uint64_t size_ = 0;
};

}  // namespace platform::host
