// The CRC-32 of a stretch of an open file, read through the file layer in pieces: the one loop that
// both the update procedure and the headless apply take a target's checksum with.
#pragma once

#include <cstdint>
#include <span>

#include "fs/check_sum.h"
#include "fs/file_ops.h"

namespace fs {

// Feeds bytes `from` up to `length` of `file` to `crc`, each piece (at most `buffer.size()` bytes)
// read after a seek to it. True when every byte was fed; a read that fails or brings nothing before
// the end stops the feed and gives false, with the bytes read until then fed.
bool FeedFileChecksum(FileRef file, std::int32_t from, std::int32_t length, std::span<std::uint8_t> buffer,
                      CheckSum& crc);

}  // namespace fs
