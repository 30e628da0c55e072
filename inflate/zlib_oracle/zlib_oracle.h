// For tests and benchmarks only (it needs zlib, which the product never links): zlib's raw DEFLATE
// streams, turned into streams of our format, and zlib's own decoder as an anchor.
//
// Our format is DEFLATE in 16-bit units with dynamic and stored blocks only, and stored blocks
// aligned differently. A zlib stream whose blocks are all dynamic differs from ours only in the
// byte order of the units, so padding it to an even length and swapping the two bytes of every
// unit gives a stream that our decoder must turn back into the original bytes. Streams with a
// stored or fixed block are refused: the block headers are found by letting zlib's decoder stop
// at every block boundary.
//
// zlib's decoding function is called `inflate`, like our namespace, and both cannot be declared in
// one translation unit; so this header does not include zlib's, and its namespace is not nested in
// `inflate`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zlib_oracle {

// zlib's raw DEFLATE stream of `data` (no header, no trailer); empty on failure.
std::vector<std::uint8_t> RawDeflate(std::span<const std::uint8_t> data, int level, int memLevel = 9);

// The types (0 stored, 1 fixed, 2 dynamic) of the blocks of a raw DEFLATE stream, in order; empty
// when zlib cannot decode it.
std::vector<int> BlockTypes(std::span<const std::uint8_t> raw);

// Our stream for `raw`, or nothing when a block of it is not dynamic.
std::optional<std::vector<std::uint8_t>> ToUnitStream(std::span<const std::uint8_t> raw);

// Decodes a raw DEFLATE stream into `out`, which must have exactly the room the output needs.
bool RawInflate(std::span<const std::uint8_t> raw, std::span<std::uint8_t> out);

}  // namespace zlib_oracle
