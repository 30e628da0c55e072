// The standard callbacks; see standard_callbacks.h.
#include "inflate/standard_callbacks.h"

#include "fs/file_ops.h"
#include "inflate/status.h"
#include "platform/kernel/file_io.h"

namespace inflate {

namespace {

// A short transfer still counts as success: 4 bytes moved of 10 asked gives kOk with `count` 4, so
// the caller must compare the counts, as the reference engine's ReadInput does.
std::int16_t Result(std::int32_t moved, std::int32_t& count) {
  count = moved;
  return moved == -1 ? kReadWriteFailure : kOk;
}

}  // namespace

// The request size is read from `count` before Result overwrites it.
std::int16_t HandleReadProc(std::int16_t handle, std::int32_t& count, void* buffer) {
  return Result(platform::kernel::_hread(handle, buffer, count), count);
}

// A `count` of 0 cuts the file at its current position.
std::int16_t HandleWriteProc(std::int16_t handle, std::int32_t& count, const void* buffer) {
  return Result(platform::kernel::_hwrite(handle, buffer, count), count);
}

// Widening keeps the sign, so handle -1 stays -1 instead of becoming 65535.
std::int16_t FileRefReadProc(std::int16_t handle, std::int32_t& count, void* buffer) {
  return Result(fs::FileRead(fs::WidenHandle(handle), buffer, count), count);
}

std::int16_t FileRefWriteProc(std::int16_t handle, std::int32_t& count, const void* buffer) {
  return Result(fs::FileWrite(fs::WidenHandle(handle), buffer, count), count);
}

}  // namespace inflate
