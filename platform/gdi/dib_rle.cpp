// Expanding run-length encoded bits.
#include "platform/gdi/dib_rle.h"

namespace platform::gdi {

std::vector<std::uint8_t> ExpandRleBits(std::span<const std::uint8_t> bits, int width, int rows, int bitCount) {
  if (width <= 0 || rows <= 0 || (bitCount != 8 && bitCount != 4)) return {};
  // Rows are padded to 32 bits: 9 pixels of 4 bits are 36 bits, so 8 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(rows), 0);

  long x = 0, y = 0;  // y counts rows from the bottom
  // Writes one pixel if it lies inside the rows, and steps right in either case. With 4 bits the
  // neighbour's nibble is kept: index 5 at an odd x turns 0x30 into 0x35.
  const auto put = [&](unsigned index) {
    if (x >= 0 && x < width && y >= 0 && y < rows) {
      std::uint8_t& byte = out[static_cast<std::size_t>(y) * stride + (bitCount == 8 ? x : x / 2)];
      if (bitCount == 8) {
        byte = static_cast<std::uint8_t>(index);
      } else {
        byte = static_cast<std::uint8_t>(x % 2 == 0 ? (byte & 0x0F) | (index & 0x0F) << 4 : (byte & 0xF0) | (index & 0x0F));
      }
    }
    ++x;
  };
  // The part of a run past the row's end is dropped, as a clipped drawing would drop it.
  const auto run = [&](unsigned count, auto pixel) {
    // A run does not wrap: with width 10 and x = 8, a count of 5 writes two pixels and leaves x at
    // 10.
    for (unsigned i = 0; i < count && x < width; ++i) put(pixel(i));
  };

  std::size_t at = 0;
  while (at + 2 <= bits.size() && y < rows) {
    const unsigned first = bits[at];
    const unsigned second = bits[at + 1];
    at += 2;
    if (first > 0) {
      // The nibbles alternate by position in the run, not by column: 5 pixels of 0x12 are 1, 2, 1,
      // 2, 1.
      run(first, [&](unsigned i) { return bitCount == 8 ? second : (i % 2 == 0 ? second >> 4 : second & 0x0F); });
      continue;
    }
    switch (second) {
      case 0:  // end of the row
        x = 0;
        ++y;
        break;
      case 1:  // end of the bitmap
        return out;
      case 2:  // a move
        if (at + 2 > bits.size()) return out;
        x += bits[at];
        y += bits[at + 1];
        at += 2;
        break;
      default: {  // pixels as they are
        // Five 4-bit pixels take 3 bytes and are padded to 4.
        const std::size_t bytes = bitCount == 8 ? second : (second + 1) / 2;
        const std::size_t padded = bytes + (bytes % 2);
        const std::size_t available = bits.size() - at;
        const std::span<const std::uint8_t> literal = bits.subspan(at, bytes < available ? bytes : available);
        run(second, [&](unsigned i) -> unsigned {
          const std::size_t byte = bitCount == 8 ? i : i / 2;
          if (byte >= literal.size()) return 0;
          return bitCount == 8 ? literal[byte] : (i % 2 == 0 ? literal[byte] >> 4 : literal[byte] & 0x0F);
        });
        // Skips the whole padded block even if the row's end cut the run short, so the next pair
        // is read from its start. The cap keeps the position within the input.
        at += padded < available ? padded : available;
        break;
      }
    }
  }
  return out;
}

}  // namespace platform::gdi
