// Device-independent bitmaps: header, colour table and rows, all read through bounds checks.
#include "platform/gdi/dib.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_reader.h"

#include "platform/gdi/dib_rle.h"

namespace platform::gdi {
namespace {

constexpr int kMaxSide = 16384;
constexpr long kMaxPixels = 1L << 24;  // 64 MiB of pixels: more than any screen shows
constexpr std::uint32_t kBiRgb = 0;

std::uint32_t Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

}  // namespace

DibInfoFields ReadDibInfoFields(std::span<const std::uint8_t> info) {
  // A zero-filled copy of the bytes that can hold a field is read in place of the span, so that a
  // field past its end reads as zero.
  std::array<std::uint8_t, 36> head{};
  std::copy_n(info.begin(), std::min(info.size(), head.size()), head.begin());
  base::ByteReader in(head);
  DibInfoFields f;
  in.ReadU32(f.headerSize);
  if (f.IsCore()) {
    std::uint16_t width = 0, height = 0;
    in.ReadU16(width);
    in.ReadU16(height);
    in.Skip(2);  // planes
    in.ReadU16(f.bitCount);
    f.width = width;
    f.height = height;
    return f;
  }
  in.ReadU32(f.width);
  in.ReadU32(f.height);
  in.Skip(2);  // planes
  in.ReadU16(f.bitCount);
  if (f.headerSize >= 20) in.ReadU32(f.compression);
  if (f.headerSize >= 36 && in.Seek(32)) in.ReadU32(f.colorsUsed);
  return f;
}

std::optional<DibHeader> ReadDibHeader(std::span<const std::uint8_t> info) {
  if (info.size() < 12) return std::nullopt;
  const DibInfoFields fields = ReadDibInfoFields(info);
  DibHeader h;
  h.headerSize = fields.headerSize;
  h.bitCount = fields.bitCount;
  h.tableEntrySize = fields.TableEntrySize();
  if (fields.IsCore()) {
    h.width = static_cast<int>(fields.width);
    h.height = static_cast<int>(fields.height);
  } else if (h.headerSize >= 16 && h.headerSize <= info.size()) {
    h.width = static_cast<std::int32_t>(fields.width);
    h.height = static_cast<std::int32_t>(fields.height);
    h.colorsUsed = fields.colorsUsed;
  } else {
    return std::nullopt;
  }
  const std::uint32_t compression = fields.compression;
  // Run-length encoding exists for 8 and 4 bits and for bottom-up bitmaps only.
  const bool rle = (compression == BI_RLE8 && h.bitCount == 8) || (compression == BI_RLE4 && h.bitCount == 4);
  if (compression != kBiRgb && !(rle && h.height > 0)) return std::nullopt;
  h.compression = compression;
  if (h.width <= 0 || h.width > kMaxSide || h.height == 0 || h.height > kMaxSide || h.height < -kMaxSide) {
    return std::nullopt;
  }
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  if (h.bitCount <= 8) {
    const std::uint32_t full = 1u << h.bitCount;
    h.tableEntries = static_cast<int>(h.colorsUsed != 0 && h.colorsUsed < full ? h.colorsUsed : full);
  }
  return h;
}

std::optional<Image> CutDib(const DibSource& source, const DibRequest& request, DibCut& cut) {
  cut = {};
  const auto header = ReadDibHeader(source.info);
  if (!header || request.width <= 0 || request.height <= 0 || request.width > kMaxSide ||
      request.height > kMaxSide ||
      static_cast<long>(request.width) * request.height > kMaxPixels) {
    return std::nullopt;
  }
  // The colour table as opaque pixels; entries beyond the info span, or beyond a short table that
  // colours-used asks for, are black, so that every pixel value has an entry.
  const std::size_t fullTable = header->bitCount <= 8 ? std::size_t{1} << header->bitCount : 0;
  std::vector<std::uint32_t> table(std::max(static_cast<std::size_t>(header->tableEntries), fullTable),
                                   Opaque(0, 0, 0));
  const bool paletteIndexes = !source.palette.empty();
  for (int i = 0; i < header->tableEntries; ++i) {
    if (paletteIndexes) {
      base::ByteReader entry(source.info, header->headerSize + 2u * static_cast<std::size_t>(i));
      std::uint16_t index = 0;
      if (!entry.ReadU16(index)) break;
      if (index < source.palette.size()) {
        const PALETTEENTRY& e = source.palette[index];
        table[static_cast<std::size_t>(i)] = Opaque(e.peRed, e.peGreen, e.peBlue);
      }
    } else {
      const std::size_t at = header->headerSize + static_cast<std::size_t>(header->tableEntrySize) * i;
      if (at + 3 > source.info.size()) break;
      table[static_cast<std::size_t>(i)] = Opaque(source.info[at + 2], source.info[at + 1], source.info[at]);
    }
  }

  const std::size_t stride = (static_cast<std::size_t>(header->width) * header->bitCount + 31) / 32 * 4;
  const bool bottomUp = header->height > 0;
  const int dibHeight = bottomUp ? header->height : -header->height;
  // Encoded bits are expanded first, as far up as the request reaches (and no further than the
  // pixel limit), into the rows that uncompressed bits would hold.
  std::vector<std::uint8_t> expanded;
  std::span<const std::uint8_t> bits = source.bits;
  if (header->compression != kBiRgb) {
    const long top = std::min<long>(static_cast<long>(request.ySrc) + request.height, dibHeight);
    const long rows = std::min<long>(top - request.startScan, std::max(request.scanLines, 0));
    if (rows > 0 && static_cast<long>(stride) * rows <= kMaxPixels) {
      expanded = ExpandRleBits(source.bits, header->width, static_cast<int>(rows), header->bitCount);
    }
    bits = expanded;
  }
  const std::size_t rowsGiven = std::min<std::size_t>(bits.size() / stride,
                                                      static_cast<std::size_t>(std::max(request.scanLines, 0)));
  cut.scanLinesDrawn = static_cast<int>(rowsGiven);

  Image image;
  image.width = request.width;
  image.height = request.height;
  image.pixels.assign(static_cast<std::size_t>(request.width) * request.height, 0);
  for (int dy = 0; dy < request.height; ++dy) {
    // Scan lines count from the bottom of a bottom-up bitmap, from the top of a top-down one.
    const long scan = bottomUp ? static_cast<long>(request.ySrc) + (request.height - 1 - dy)
                               : static_cast<long>(request.ySrc) + dy;
    if (scan < 0 || scan >= dibHeight) continue;
    const long given = scan - request.startScan;
    if (given < 0 || static_cast<std::size_t>(given) >= rowsGiven) continue;
    const std::uint8_t* row = bits.data() + static_cast<std::size_t>(given) * stride;
    for (int dx = 0; dx < request.width; ++dx) {
      const long x = static_cast<long>(request.xSrc) + dx;
      if (x < 0 || x >= header->width) continue;
      std::uint32_t pixel = 0;
      const auto ux = static_cast<std::size_t>(x);
      switch (header->bitCount) {
        case 1: pixel = table[(row[ux / 8] >> (7 - ux % 8)) & 1]; break;
        case 4: {
          const unsigned index = (row[ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0x0F;
          pixel = index < table.size() ? table[index] : Opaque(0, 0, 0);
          break;
        }
        case 8: pixel = row[ux] < table.size() ? table[row[ux]] : Opaque(0, 0, 0); break;
        case 16: {
          const std::uint32_t v = row[ux * 2] | row[ux * 2 + 1] << 8;
          const auto five = [](std::uint32_t c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
          pixel = Opaque(five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31));
          break;
        }
        case 24: pixel = Opaque(row[ux * 3 + 2], row[ux * 3 + 1], row[ux * 3]); break;
        case 32: pixel = Opaque(row[ux * 4 + 2], row[ux * 4 + 1], row[ux * 4]); break;
      }
      image.pixels[static_cast<std::size_t>(dy) * request.width + dx] = pixel;
    }
  }
  return image;
}

}  // namespace platform::gdi
