// Reading device-independent bitmaps for SetDIBitsToDevice: a header (12-byte core, or 16 to 40
// bytes and more), a colour table, rows of 1, 4, 8, 16, 24 or 32 bits, uncompressed or run-length
// encoded (8 and 4 bits, dib_rle.h).
//
// The bytes come from files the user does not control (a splash picture), so every size and offset
// is checked against the spans; a header that cannot be read gives nothing, and rows that the
// spans do not hold are left transparent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/gdi/draw_op.h"
#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

struct DibSource {
  std::span<const std::uint8_t> info;  // header and colour table
  std::span<const std::uint8_t> bits;  // rows from scan line `startScan` on
  std::span<const PALETTEENTRY> palette;  // for DIB_PAL_COLORS; empty: the table holds RGB quads
};

struct DibRequest {
  int xSrc = 0, ySrc = 0;  // the source rectangle's lower left corner (bottom-up bitmaps)
  int width = 0, height = 0;
  int startScan = 0, scanLines = 0;
};

// The info header's fields as they are stored, before any rule about their values: the one reading
// of a BMP info header, which SetDIBitsToDevice (ReadDibHeader, below) and the splash screen
// (ui/splash_picture.h) each judge by their own rules. Bytes past the span read as zero.
//
//   header size  12 (the older core header)     any other value
//   width        16 bits at offset 4            32 bits at offset 4
//   height       16 bits at offset 6            32 bits at offset 8
//   bit count    16 bits at offset 10           16 bits at offset 14
//   compression  (none: 0)                      32 bits at offset 16 when the header holds them (20)
//   colours used (none: 0)                      32 bits at offset 32 when the header holds them (36)
//   table entry  3 bytes: blue, green, red      4 bytes: blue, green, red, reserved
struct DibInfoFields {
  std::uint32_t headerSize = 0;
  std::uint32_t width = 0;   // the core header's 16 bits zero-extended
  std::uint32_t height = 0;  // likewise
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;

  bool IsCore() const { return headerSize == 12; }
  int TableEntrySize() const { return IsCore() ? 3 : 4; }
};

DibInfoFields ReadDibInfoFields(std::span<const std::uint8_t> info);

struct DibHeader {
  std::uint32_t headerSize = 0;
  int width = 0;
  int height = 0;  // positive: bottom-up
  int bitCount = 0;
  std::uint32_t colorsUsed = 0;
  int tableEntrySize = 4;  // 3 for the core header
  int tableEntries = 0;    // entries the info span must hold
  std::uint32_t compression = 0;  // 0 uncompressed; BI_RLE8 or BI_RLE4 (bottom-up only)
};

std::optional<DibHeader> ReadDibHeader(std::span<const std::uint8_t> info);

struct DibCut {
  int scanLinesDrawn = 0;
};

// The request's rectangle as pixels; nullopt when the header is unreadable or sizes are absurd.
std::optional<Image> CutDib(const DibSource& source, const DibRequest& request, DibCut& cut);

}  // namespace platform::gdi
