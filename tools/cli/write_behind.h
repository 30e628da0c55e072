// Writing an output on a thread of its own while the work goes on: the pieces are gathered into
// buffers of 1 MiB, and each full buffer is written by the thread while the next fills. On these
// machines the page cache's new pages cost about as much as decoding the bytes that fill them,
// so a decoder that also wrote would spend half its time waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/cli/output_file.h"

namespace tools::cli {

class WriteBehind {
 public:
  explicit WriteBehind(OutputFile& out);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Takes a copy of `bytes`; false once a write has failed (Finish then says why).
  bool Write(std::span<const std::uint8_t> bytes);
  // Writes what is left and stops the thread; false with `error` set when any write failed.
  bool Finish(std::string& error);

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;
  static constexpr std::size_t kBuffers = 4;

  void Hand();  // the filling buffer to the thread
  void Run();

  OutputFile& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> free_;     // empty buffers, with their room reserved
  std::deque<std::vector<std::uint8_t>> full_;      // buffers waiting for the thread
  std::vector<std::uint8_t> filling_;
  bool stopping_ = false;
  bool failed_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace tools::cli
