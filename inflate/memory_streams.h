// Callbacks that let the engine read a stream from memory and write into memory, for the tools,
// the tests and the benchmarks (the runtime itself reads and writes files).
//
// The engine hands a callback nothing but a 16-bit handle, so each memory source or sink is
// registered under a handle in one small program-wide table for as long as it is in use.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inflate/decompress_request.h"

namespace inflate {

// Registers a source or a sink and returns its handle; the registration ends with the object.
class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data);
  ~MemorySource();
  MemorySource(const MemorySource&) = delete;
  MemorySource& operator=(const MemorySource&) = delete;
  std::int16_t handle() const { return handle_; }
  std::size_t consumed() const;

 private:
  std::int16_t handle_;
};

class MemorySink {
 public:
  explicit MemorySink(std::vector<std::uint8_t>& out);
  ~MemorySink();
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;
  std::int16_t handle() const { return handle_; }

 private:
  std::int16_t handle_;
};

// Read: delivers min(count, bytes left) from the source. Write: appends to the sink.
std::int16_t MemoryReadProc(std::int16_t handle, std::int32_t& count, void* buffer);
std::int16_t MemoryWriteProc(std::int16_t handle, std::int32_t& count, const void* buffer);

// Decompresses a whole stream held in memory with the program-wide engine, which must be started,
// appending the output to `out`. Returns the engine's status.
std::int16_t DecompressMemory(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& out,
                              ProgressProc progress = nullptr);

}  // namespace inflate
