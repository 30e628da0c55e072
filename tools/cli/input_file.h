// An input of the stream subcommands: a named regular file, or "-" for standard input.
//
// A compressed stream's length is its file's length, so standard input that is a pipe is first
// copied to an unnamed temporary file (in TMPDIR, else /tmp), which the system removes when it
// is closed; memory stays small whatever comes down the pipe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/module/random_access.h"

namespace tools::cli {

class InputFile final : public platform::module::RandomAccess {
 public:
  // nullptr with `error` set ("NAME: cannot be read: REASON").
  static std::unique_ptr<InputFile> Open(const std::string& path, std::string& error);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  // How a message names it: its path, or "standard input".
  const std::string& name() const { return name_; }

 private:
  InputFile(int fd, std::uint64_t size, std::string name) : fd_(fd), size_(size), name_(std::move(name)) {}
  int fd_;
  std::uint64_t size_;
  std::string name_;
};

// The name a message gives an input: "standard input" for "-".
std::string InputName(const std::string& path);

}  // namespace tools::cli
