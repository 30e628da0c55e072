// The statuses of the decompression engine and their readable meanings.
//
// 0 is success and every failure is negative. A status returned by a caller's callback passes
// through unchanged, so a status outside this list may come back from DecompressDispatch too.
#pragma once

#include <cstdint>
#include <string_view>

namespace inflate {

enum Status : std::int16_t {
  kOk = 0,
  kReadWriteFailure = -1,      // a read or write failed; also a stream that needs more input than it has
  kNoMemory = -2,              // start: no memory for the two buffers
  kNotStarted = -3,            // decompress before start
  kIncompleteCode = -4,        // a Huffman code leaves code space unfilled
  kOversubscribedCode = -5,    // a Huffman code holds more codes than its space
  kNoTableMemory = -6,         // no memory for a decoding table
  kBadCodeLengths = -7,        // HLIT above 286, HDIST above 30, or a repeat past the end
  kInvalidCode = -8,           // a code that maps to no symbol
  kBadBlockType = -9,          // block type 1 or 3
  kBadStoredLength = -10,      // NLEN is not the complement of LEN
  kCancelled = -11,            // the progress callback asked to stop
};

// "damaged stream: block type 1 or 3" and the like; "status N" for a status not in the list.
std::string_view StatusText(std::int16_t status);

}  // namespace inflate
