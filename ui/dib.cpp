// Reading and drawing the splash picture.
#include "ui/dib.h"

#include <algorithm>

#include "fs/file_ops.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/kernel/file_io.h"

namespace ui {
namespace {

namespace gdi = platform::gdi;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint16_t kBitmapSignature = 0x4D42;  // "BM"

// Reads past the end of the block give zeros.
std::uint32_t Byte(std::span<const std::uint8_t> b, std::uint64_t at) { return at < b.size() ? b[at] : 0u; }
std::uint32_t U16(std::span<const std::uint8_t> b, std::uint64_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
std::uint32_t U32(std::span<const std::uint8_t> b, std::uint64_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
int Signed16(std::uint32_t low16) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(low16)); }

int FullTable(int bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// The block size that a file header gives; nothing for a header that is not a bitmap's, or whose
// file size does not even hold the file header.
std::optional<std::uint32_t> BlockSize(std::span<const std::uint8_t> fileHeader) {
  if (fileHeader.size() < kFileHeaderSize || U16(fileHeader, 0) != kBitmapSignature) return std::nullopt;
  const std::uint32_t fileSize = U32(fileHeader, 2);
  // A file size below 14 would make a negative block; no allocation can be that large.
  if (fileSize < kFileHeaderSize) return std::nullopt;
  return fileSize - static_cast<std::uint32_t>(kFileHeaderSize);
}

}  // namespace

DibLayout ReadDibLayout(const Dib& dib) {
  const std::span<const std::uint8_t> b = dib.block;
  DibLayout layout;
  layout.headerSize = U32(b, 0);
  if (layout.headerSize == kCoreHeaderSize) {
    // The core header is drawn as what it is: its fields and its 3-byte table entries.
    layout.width = Signed16(U16(b, 4));
    layout.height = Signed16(U16(b, 6));
    layout.bitCount = static_cast<int>(U16(b, 10));
    layout.colorCount = FullTable(layout.bitCount);
    layout.tableEntrySize = 3;
  } else {
    layout.width = Signed16(U32(b, 4));
    layout.height = Signed16(U32(b, 8));
    layout.bitCount = static_cast<int>(U16(b, 14));
    // A header shorter than 36 bytes has no colours-used field; what lies at offset 32 then is the
    // colour table, not a count.
    const std::uint32_t used = layout.headerSize >= 36 ? U32(b, 32) & 0xFFFF : 0;
    layout.colorCount = used != 0 ? static_cast<int>(used) : FullTable(layout.bitCount);
  }
  layout.bitsOffset = layout.headerSize + static_cast<std::uint64_t>(layout.tableEntrySize) * layout.colorCount;
  return layout;
}

bool AcceptDibBlock(std::span<const std::uint8_t> block) {
  // A block too short to hold the header size has none; past those four bytes, missing fields read
  // as zero.
  if (block.size() < 4) return false;
  const std::uint32_t headerSize = U32(block, 0);
  return headerSize == kCoreHeaderSize || headerSize >= 16;
}

std::optional<Dib> ParseDibFile(std::span<const std::uint8_t> file) {
  const auto size = BlockSize(file);
  if (!size || file.size() - kFileHeaderSize < *size) return std::nullopt;
  const auto block = file.subspan(kFileHeaderSize, *size);
  if (!AcceptDibBlock(block)) return std::nullopt;
  return Dib{std::vector<std::uint8_t>(block.begin(), block.end())};
}

std::optional<Dib> LoadDib(std::string_view path) {
  const fs::FileRef file = fs::FileOpen(path, platform::kernel::OF_READ);
  if (file == fs::kBadFileRef) return std::nullopt;
  const auto fail = [&] {
    fs::FileClose(file);
    return std::nullopt;
  };
  std::uint8_t header[kFileHeaderSize];
  if (fs::FileRead(file, header, kFileHeaderSize) != static_cast<std::int32_t>(kFileHeaderSize)) return fail();
  const auto size = BlockSize(header);
  if (!size) return fail();
  // The bytes must all be there; measuring first spares a block of up to 4 GiB for a file that a
  // damaged header claims is that long.
  const std::int32_t length = fs::FileSeek(file, 0, 2);
  if (length < static_cast<std::int32_t>(kFileHeaderSize) ||
      static_cast<std::uint32_t>(length) - kFileHeaderSize < *size ||
      fs::FileSeek(file, static_cast<std::int32_t>(kFileHeaderSize), 0) != static_cast<std::int32_t>(kFileHeaderSize)) {
    return fail();
  }
  Dib dib;
  dib.block.assign(*size, 0);
  std::uint32_t done = 0;
  while (done < *size) {
    const std::int32_t got = fs::FileRead(file, dib.block.data() + done, static_cast<std::int32_t>(*size - done));
    if (got <= 0) return fail();
    done += static_cast<std::uint32_t>(got);
  }
  fs::FileClose(file);
  if (!AcceptDibBlock(dib.block)) return std::nullopt;
  return dib;
}

DibSpans SplitDib(const Dib& dib) {
  const std::span<const std::uint8_t> b = dib.block;
  // The header and table are what precedes the bits; the bits are the rest of the block.
  const std::size_t split = static_cast<std::size_t>(std::min<std::uint64_t>(ReadDibLayout(dib).bitsOffset, b.size()));
  return {b.first(split), b.subspan(split)};
}

void DrawDib(const Dib& dib, gdi::HDC dc, int x, int y, int width, int height) {
  const std::span<const std::uint8_t> b = dib.block;
  const DibLayout layout = ReadDibLayout(dib);

  gdi::HPALETTE palette{};
  gdi::HPALETTE previous{};
  if (layout.colorCount > 2 && layout.colorCount <= 256) {
    std::vector<gdi::PALETTEENTRY> entries(static_cast<std::size_t>(layout.colorCount));
    for (int i = 0; i < layout.colorCount; ++i) {
      const std::uint64_t at = layout.headerSize + static_cast<std::uint64_t>(layout.tableEntrySize) * i;
      entries[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(Byte(b, at + 2)),
                                              static_cast<std::uint8_t>(Byte(b, at + 1)),
                                              static_cast<std::uint8_t>(Byte(b, at)), 0};
    }
    // Without memory for the palette the picture is drawn without one.
    palette = gdi::CreatePalette(entries);
    if (palette != gdi::HPALETTE{}) {
      previous = gdi::SelectPalette(dc, palette, false);
      gdi::RealizePalette(dc);
    }
  }

  const DibSpans spans = SplitDib(dib);
  gdi::SetDIBitsToDevice(dc, x, y, width, height, 0, 0, 0, height, spans.bits, spans.info, gdi::DIB_RGB_COLORS);

  if (palette != gdi::HPALETTE{}) {
    gdi::SelectPalette(dc, previous, false);
    gdi::DeleteObject(palette);
  }
}

}  // namespace ui
