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
