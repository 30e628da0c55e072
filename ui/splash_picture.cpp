// Reading and drawing the splash picture.
#include "ui/splash_picture.h"

#include <algorithm>
#include <string>

#include "base/byte_reader.h"
#include "fs/file_ops.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib.h"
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
int Signed16(std::uint32_t low16) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(low16)); }

int FullTable(int bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// The 14-byte file header: "BM", the file's size, two reserved words and the offset of the bits
// (which the splash screen does not use).
struct BmpFileHeader {
  std::uint16_t signature = 0;
  std::uint32_t fileSize = 0;
};

std::optional<BmpFileHeader> ReadBmpFileHeader(std::span<const std::uint8_t> bytes) {
  base::ByteReader in(bytes);
  BmpFileHeader h;
  if (bytes.size() < kFileHeaderSize || !in.ReadU16(h.signature) || !in.ReadU32(h.fileSize)) return std::nullopt;
  return h;
}

// The block size that a file header gives; nothing for a header that is not a bitmap's, or whose
// file size does not even hold the file header.
std::optional<std::uint32_t> BlockSize(std::span<const std::uint8_t> fileHeader) {
  const auto header = ReadBmpFileHeader(fileHeader);
  if (!header || header->signature != kBitmapSignature) return std::nullopt;
  // A file size below 14 would make a negative block; no allocation can be that large.
  if (header->fileSize < kFileHeaderSize) return std::nullopt;
  return header->fileSize - static_cast<std::uint32_t>(kFileHeaderSize);
}

}  // namespace

DibLayout ReadDibLayout(const Dib& dib) {
  const gdi::DibInfoFields fields = gdi::ReadDibInfoFields(dib.block);
  DibLayout layout;
  layout.headerSize = fields.headerSize;
  // The core header is drawn as what it is: its fields and its 3-byte table entries.
  layout.width = Signed16(fields.width);
  layout.height = Signed16(fields.height);
  layout.bitCount = fields.bitCount;
  layout.tableEntrySize = fields.TableEntrySize();
  // A header shorter than 36 bytes has no colours-used field (it reads as none); what lies at offset
  // 32 then is the colour table, not a count.
  const std::uint32_t used = fields.colorsUsed & 0xFFFF;
  layout.colorCount = used != 0 ? static_cast<int>(used) : FullTable(layout.bitCount);
  layout.bitsOffset = layout.headerSize + static_cast<std::uint64_t>(layout.tableEntrySize) * layout.colorCount;
  return layout;
}

bool AcceptDibBlock(std::span<const std::uint8_t> block) {
  // A block too short to hold the header size has none; past those four bytes, missing fields read
  // as zero.
  if (block.size() < 4) return false;
  const std::uint32_t headerSize = gdi::ReadDibInfoFields(block).headerSize;
  return headerSize == kCoreHeaderSize || headerSize >= 16;
}

base::Result<Dib> ParseDibFile(std::span<const std::uint8_t> file) {
  const auto header = ReadBmpFileHeader(file);
  if (!header || header->signature != kBitmapSignature) {
    return base::Error{"not a BMP picture (it does not begin with \"BM\")"};
  }
  const auto size = BlockSize(file);
  if (!size || file.size() - kFileHeaderSize < *size) {
    return base::Error{"a BMP picture cut short: its header says " + std::to_string(header->fileSize) +
                       " bytes, the file has " + std::to_string(file.size())};
  }
  const auto block = file.subspan(kFileHeaderSize, *size);
  if (!AcceptDibBlock(block)) {
    return base::Error{"a BMP picture with an info header of " +
                       std::to_string(gdi::ReadDibInfoFields(block).headerSize) +
                       " bytes, which the runtime does not read (12, or 16 and more)"};
  }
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
