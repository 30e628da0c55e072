// Readable meanings of the engine's statuses, for messages of tools.
#include "inflate/status.h"

namespace inflate {

// Each result is a view of a string literal, so it stays valid for the whole run and nobody has to
// keep or free it. The choice goes by number alone: a callback's own status of -1, passed through
// by the engine, reads here as a failed read or write.
std::string_view StatusText(std::int16_t status) {
  switch (status) {
    case kOk: return "success";
    case kReadWriteFailure: return "read or write failed, or the stream ends before its final block";
    case kNoMemory: return "no memory for the engine's buffers";
    case kNotStarted: return "decompression engine not started";
    case kIncompleteCode: return "damaged stream: incomplete Huffman code";
    case kOversubscribedCode: return "damaged stream: over-subscribed Huffman code";
    case kNoTableMemory: return "no memory for a decoding table";
    case kBadCodeLengths: return "damaged stream: bad code lengths";
    case kInvalidCode: return "damaged stream: code that maps to no symbol";
    case kBadBlockType: return "damaged stream: block type 1 or 3";
    case kBadStoredLength: return "damaged stream: stored block length check failed";
    case kCancelled: return "cancelled";
    default: return "status not of the engine";
  }
}

}  // namespace inflate
