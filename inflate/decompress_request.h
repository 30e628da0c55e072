// The parameter block of the decompression engine and the shapes of its callbacks.
//
// A `DecompressRequest` belongs to its caller and lives for one call of DecompressDispatch. Its
// fields stand in the order that callers fill them; the reserved fields are kept so that a request
// filled field by field from a record of the original program lands in the same places, and the
// engine never reads them.
#pragma once

#include <cstdint>

namespace inflate {

struct DecompressRequest;

// Data callbacks: (handle, count, buffer). `count` holds the bytes wanted on entry and the bytes
// moved on return; a non-zero result is a status that the engine returns unchanged.
using ReadProc = std::int16_t (*)(std::int16_t handle, std::int32_t& count, void* buffer);
using WriteProc = std::int16_t (*)(std::int16_t handle, std::int32_t& count, const void* buffer);
// Progress callback: (request, bytes handed to the write callback so far); non-zero cancels.
using ProgressProc = std::int16_t (*)(DecompressRequest& request, std::int32_t written);

// Values of `opCode`. Every other value is not an operation.
enum DecompressOperation : std::uint32_t {
  kDecompressStart = 1,
  kDecompressStream = 3,
  kDecompressCleanUp = 4,
};

// Bits of `startFlags`: start allocates the engine's buffers when either is set.
inline constexpr std::uint32_t kStartAllocateMask = 0x3;

struct DecompressRequest {
  std::uint32_t opCode = 0;
  ReadProc readProc = nullptr;    // none: the platform's huge read on srcFile
  WriteProc writeProc = nullptr;  // none: the platform's huge write on dstFile
  std::int32_t packedSize = 0;    // bytes of the compressed stream; never negative
  std::int32_t unpackedSize = 0;  // out: bytes written, set only when decompress succeeds
  std::int16_t srcFile = 0;       // opaque to the engine, handed to the read callback
  std::int16_t dstFile = 0;       // opaque to the engine, handed to the write callback
  std::int16_t reserved1 = 9;     // callers set 9
  std::int16_t reserved2 = 0;     // callers set 0
  std::uint32_t startFlags = 0;   // see kStartAllocateMask; the driver passes 2
  void* workArea = nullptr;       // callers set none; the engine works in its own buffers
  std::int32_t workAreaSize = 65536;  // not read
  std::uint32_t reserved3 = 0;    // callers set 0
  ProgressProc progressProc = nullptr;  // called before every flush of output; none: not called
};

}  // namespace inflate
