// One compressed stream decoded as it is read: from a range of a file, through the decompression
// engine's callbacks, into a sink that writes it out or only counts it. Memory stays the engine's
// two 64 KiB buffers, whatever the stream expands to.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/module/random_access.h"

namespace tools::cli {

// Takes the next piece of the output, as the engine flushes its window (32 KiB at a time); false
// stops decoding (the sink keeps its reason).
using DecodedSink = std::function<bool(std::span<const std::uint8_t>)>;
// Told the bytes of the stream read so far and the bytes decoded so far, after every read.
using DecodeProgress = std::function<void(std::uint64_t consumed, std::uint64_t decoded)>;

struct DecodeResult {
  std::int16_t status = 0;     // the engine's; 0: the whole stream was decoded
  bool sinkFailed = false;     // the sink refused a piece (its own reason stands)
  bool readFailed = false;     // the stream could not be read to its end
  std::uint64_t size = 0;      // bytes handed to the sink
};

// "damaged stream: block type 1 or 3 (status -9)": the engine's status for a message.
std::string EngineStatusText(std::int16_t status);

// Decodes the `length` bytes at `offset` of `file`.
DecodeResult DecodeStream(const platform::module::RandomAccess& file, std::uint64_t offset, std::uint32_t length,
                          const DecodedSink& sink, const DecodeProgress& progress = nullptr);

}  // namespace tools::cli
