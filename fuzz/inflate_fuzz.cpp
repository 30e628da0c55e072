// Fuzz target of the compressed stream decoder and of our encoder.
//
// The first byte chooses what the rest is. Even: a stream, decoded by the engine with callbacks
// that hand it the input in pieces and count (and forget) its output; whatever the bytes, the
// engine must end with a status, without reading or writing out of bounds. Odd: plain data, which
// our encoder compresses and the engine must decode back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "tools/encoder/compress.h"

namespace {

struct Input {
  std::span<const std::uint8_t> data;
  std::size_t position = 0;
};
Input input;
std::size_t written = 0;
std::uint64_t checksum = 0;

std::int16_t Read(std::int16_t, std::int32_t& count, void* buffer) {
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count), input.data.size() - input.position);
  std::memcpy(buffer, input.data.data() + input.position, take);
  input.position += take;
  count = static_cast<std::int32_t>(take);
  return 0;
}

std::int16_t Write(std::int16_t, std::int32_t& count, const void* buffer) {
  // Touch every byte, so that the sanitizer sees any handed over from outside the window.
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::int32_t i = 0; i < count; ++i) checksum = checksum * 31 + bytes[i];
  written += static_cast<std::size_t>(count);
  return 0;
}

bool Start() {
  inflate::DecompressRequest start;
  start.opCode = inflate::kDecompressStart;
  start.startFlags = 2;
  return inflate::DecompressDispatch(&start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = Start();
  if (!started || size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    input = {rest, 0};
    written = 0;
    inflate::DecompressRequest request;
    request.opCode = inflate::kDecompressStream;
    request.readProc = Read;
    request.writeProc = Write;
    request.packedSize = static_cast<std::int32_t>(rest.size());
    const std::int16_t status = inflate::DecompressDispatch(&request);
    if (input.position > rest.size()) std::abort();
    if (status == 0 && static_cast<std::size_t>(request.unpackedSize) != written) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> stream = tools::encoder::Compress(rest);
  std::vector<std::uint8_t> out;
  if (stream.size() % 2 != 0 || inflate::DecompressMemory(stream, out) != 0) std::abort();
  if (out.size() != rest.size() || !std::equal(out.begin(), out.end(), rest.begin())) std::abort();
  return 0;
}
