// The four standard data callbacks supplied with the decompression engine.
//
// The handle pair reads and writes 16-bit KERNEL handles with the platform's huge read and write;
// the FileRef pair goes through the file operations layer, widening the 16-bit handle of the
// request to a FileRef with its sign (a caller stores the low 16 bits of its FileRef there). Each
// sets the count to what the platform or the layer returned and gives -1 when that was -1, else 0.
#pragma once

#include <cstdint>

namespace inflate {

std::int16_t HandleReadProc(std::int16_t handle, std::int32_t& count, void* buffer);
std::int16_t HandleWriteProc(std::int16_t handle, std::int32_t& count, const void* buffer);
std::int16_t FileRefReadProc(std::int16_t handle, std::int32_t& count, void* buffer);
std::int16_t FileRefWriteProc(std::int16_t handle, std::int32_t& count, const void* buffer);

}  // namespace inflate
