// The CRC-32 of a stretch of an open file; see file_checksum.h.
#include "fs/file_checksum.h"

#include <algorithm>

namespace fs {

bool FeedFileChecksum(FileRef file, std::int32_t from, std::int32_t length, std::span<std::uint8_t> buffer,
                      CheckSum& crc) {
  // Capped so that the size stays positive as a signed number.
  const auto piece = static_cast<std::int32_t>(std::min<std::size_t>(buffer.size(), INT32_MAX));
  // An empty buffer could never advance the loop.
  if (piece == 0) return from >= length;
  for (std::int32_t position = from; position < length;) {
    FileSeek(file, position, 0);
    const std::int32_t got = FileRead(file, buffer.data(), std::min(length - position, piece));
    if (got <= 0) return false;
    crc.CheckSumBlock(buffer.data(), static_cast<std::uint32_t>(got));
    // A short read just moves the next seek: 10 bytes through a 4-byte buffer go as 4, 4 and 2.
    position += got;
  }
  return true;
}

}  // namespace fs
