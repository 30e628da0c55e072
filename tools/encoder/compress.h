// Our encoder of the compressed stream format: a whole buffer in, a whole stream out.
//
// It writes dynamic and stored blocks only, with complete Huffman codes of at most 15 bits (7 for
// the code-length code), stored blocks on unit boundaries with the skipped byte after odd data,
// and an even number of bytes in all. The stream decodes with the decompression engine; its size
// is comparable to the best level of the common DEFLATE libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tools/encoder/bit_writer.h"

namespace tools::encoder {

// The blocks are parsed `threads` at a time (0: one per processor). Each parse has hash chains of
// its own that first take in the 32 KiB before its block, exactly the chains one pass over the
// whole input holds there, so the stream does not depend on the number of threads.
// `pace`, when given, is told the bytes of each block as it is parsed (on the parsing thread), for a
// caller that bounds the resident pages of a mapped input.
using ReadPace = std::function<void(std::uint64_t bytes)>;
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data, unsigned threads = 0,
                                   const ReadPace& pace = {});

// The same stream, unless it grows past `limit` bytes: then nothing, as soon as the blocks written
// so far pass it (for a caller that only wants the stream if it is the smaller choice).
std::optional<std::vector<std::uint8_t>> CompressWithin(std::span<const std::uint8_t> data, std::uint64_t limit,
                                                        unsigned threads = 0, const ReadPace& pace = {});

// The same stream handed to `drain` in pieces as it is written, never held whole; false as soon as
// it passes `limit` bytes (the drain has then had part of it).
bool CompressTo(std::span<const std::uint8_t> data, std::uint64_t limit, unsigned threads, const ReadPace& pace,
                const ByteDrain& drain);

}  // namespace tools::encoder
