// Run-length encoded device-independent bits (BI_RLE8 for 8 bits per pixel, BI_RLE4 for 4),
// expanded into the uncompressed rows that SetDIBitsToDevice draws.
//
// The encoding is a series of byte pairs, from the bottom row up:
//
//   count > 0, value     `count` pixels: the value itself (8 bits), or its two nibbles in turn,
//                        high first (4 bits)
//   0, 0                 end of the row: go to the start of the next row up
//   0, 1                 end of the bitmap
//   0, 2, dx, dy         move right by dx and up by dy
//   0, n >= 3            n pixels follow as they are (bytes, or nibbles high first), padded to an
//                        even number of bytes
//
// Pixels that the encoding moves over keep index 0. The bits come from files the user does not
// control: the input is read no further than its end and every pixel is written inside the rows,
// whatever the counts and moves say; decoding stops at the end of the input or past the top row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::gdi {

inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;

// The first `rows` rows (from the bottom) of a bitmap `width` pixels wide, each padded to a
// multiple of 4 bytes, as an uncompressed bitmap of `bitCount` (8 or 4) bits holds them.
std::vector<std::uint8_t> ExpandRleBits(std::span<const std::uint8_t> bits, int width, int rows, int bitCount);

}  // namespace platform::gdi
