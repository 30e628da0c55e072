// The table of memory sources and sinks behind the memory callbacks.
#include "inflate/memory_streams.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>

#include "inflate/decompress_dispatch.h"
#include "inflate/status.h"

namespace inflate {

namespace {

// Lets the engine read and write memory through callbacks that receive only a 16-bit handle.
// Constructing a source or sink claims a slot in one shared table and its destructor frees it.
// DecompressMemory opens one of each and passes their handles in the request; the read and write
// callbacks then look the slots up again. A slot only refers to the caller's bytes or vector, so
// these must outlive the stream object.
struct Slot {
  bool used = false;
  std::span<const std::uint8_t> source;
  std::size_t position = 0;
  std::vector<std::uint8_t>* sink = nullptr;
};

// Handles are 1 to 16; a handle outside the table or of a free slot fails every call.
std::array<Slot, 16>& Slots() {
  static std::array<Slot, 16> slots;
  return slots;
}

Slot* Find(std::int16_t handle) {
  if (handle < 1 || handle > static_cast<std::int16_t>(Slots().size())) return nullptr;
  Slot& slot = Slots()[static_cast<std::size_t>(handle - 1)];
  return slot.used ? &slot : nullptr;
}

std::int16_t Register(const Slot& value) {
  for (std::size_t i = 0; i < Slots().size(); ++i) {
    if (!Slots()[i].used) {
      Slots()[i] = value;
      // Set after the copy, because the constructors pass a value with `used` false.
      Slots()[i].used = true;
      return static_cast<std::int16_t>(i + 1);
    }
  }
  assert(false && "more memory streams open at once than the table holds");
  // Find rejects -1, so without assertions the callbacks report a failure for this stream.
  return -1;
}

void Release(std::int16_t handle) {
  if (Slot* slot = Find(handle)) *slot = Slot{};
}

}  // namespace

MemorySource::MemorySource(std::span<const std::uint8_t> data) : handle_(Register(Slot{false, data, 0, nullptr})) {}
MemorySource::~MemorySource() { Release(handle_); }
std::size_t MemorySource::consumed() const {
  const Slot* slot = Find(handle_);
  return slot ? slot->position : 0;
}

MemorySink::MemorySink(std::vector<std::uint8_t>& out) : handle_(Register(Slot{false, {}, 0, &out})) {}
MemorySink::~MemorySink() { Release(handle_); }

std::int16_t MemoryReadProc(std::int16_t handle, std::int32_t& count, void* buffer) {
  Slot* slot = Find(handle);
  if (!slot || slot->sink || count < 0) return kReadWriteFailure;
  // `position` never passes the source size, so the subtraction cannot wrap. With 10 bytes left
  // and 32 wanted, `count` returns 10; the next call returns 0, still with kOk.
  const std::size_t take = std::min(static_cast<std::size_t>(count), slot->source.size() - slot->position);
  if (take > 0) std::memcpy(buffer, slot->source.data() + slot->position, take);
  slot->position += take;
  count = static_cast<std::int32_t>(take);
  return kOk;
}

std::int16_t MemoryWriteProc(std::int16_t handle, std::int32_t& count, const void* buffer) {
  Slot* slot = Find(handle);
  if (!slot || !slot->sink || count < 0) return kReadWriteFailure;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // Appends after whatever the vector already holds; `count` stays unchanged because every byte is
  // taken.
  slot->sink->insert(slot->sink->end(), bytes, bytes + count);
  return kOk;
}

std::int16_t DecompressMemory(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& out,
                              ProgressProc progress) {
  // `packedSize` is a signed 32-bit field, so a longer stream would not survive the cast below.
  if (stream.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return kReadWriteFailure;
  MemorySource source(stream);
  MemorySink sink(out);
  DecompressRequest request;
  request.opCode = kDecompressStream;
  request.readProc = MemoryReadProc;
  request.writeProc = MemoryWriteProc;
  request.packedSize = static_cast<std::int32_t>(stream.size());
  request.srcFile = source.handle();
  request.dstFile = sink.handle();
  request.progressProc = progress;
  return DecompressDispatch(&request);
}

}  // namespace inflate
