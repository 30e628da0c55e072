// Pictures of the splash screen: a BMP file read into one block (LoadDib) and drawn with its own
// palette (DrawDib).
//
// The block is the file without its 14-byte file header: the info header, the colour table and the
// pixel bits, exactly as they follow each other in the file. The pixel bits are taken to follow the
// colour table directly; the file header's offset of the bits is not used. The picture comes from
// the payload, so every field is read through bounds checks: a field or table entry that lies past
// the end of the block reads as zero, as if the block had been allocated larger and zero-filled.
// Turning the bits into pixels is the GDI's SetDIBitsToDevice, not this file's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/gdi/gdi_types.h"

namespace ui {

struct Dib {
  std::vector<std::uint8_t> block;  // info header, colour table, pixel bits
};

// The info header as the splash screen reads it: the fields that platform/gdi/dib.h reads
// (ReadDibInfoFields), taken by the splash screen's own rules. Width and height are the low 16 bits
// of the stored numbers, signed, as the layout's arithmetic takes them; the colours used are the low
// 16 bits of theirs, and none means a full table for 1, 4 and 8 bits.
struct DibLayout {
  std::uint32_t headerSize = 0;
  int width = 0;
  int height = 0;
  int bitCount = 0;
  int colorCount = 0;      // colours used when not zero; else 2, 16 or 256 for 1, 4 or 8 bits; else 0
  int tableEntrySize = 4;  // 3 for the core header
  std::uint64_t bitsOffset = 0;  // header size + entry size x colour count: where the bits begin
};

DibLayout ReadDibLayout(const Dib& dib);

// Whether a block is a picture: it holds a header size (its first 32-bit value), and that is 12 or
// at least 16.
bool AcceptDibBlock(std::span<const std::uint8_t> block);

// The rules of LoadDib on a whole file in memory: "BM", a file size of at least the 14-byte header
// whose bytes are all there, and an acceptable block. Extra bytes after that size are ignored. The
// error says which rule refuses the file, for the vendor's tool.
base::Result<Dib> ParseDibFile(std::span<const std::uint8_t> file);

// Reads the picture through the file layer; nothing when it cannot be opened or read, does not
// begin with "BM", is shorter than its header says, or has an unacceptable header size. The file
// is closed before it returns.
std::optional<Dib> LoadDib(std::string_view path);

// What DrawDib hands to SetDIBitsToDevice: the header and colour table, and the bits after them.
struct DibSpans {
  std::span<const std::uint8_t> info;
  std::span<const std::uint8_t> bits;
};
DibSpans SplitDib(const Dib& dib);

// Draws the picture unstretched with its top left corner at x, y. A picture of 3 to 256 colours is
// drawn with a logical palette made from its colour table, selected as a foreground palette,
// realised, and deleted afterwards; other pictures are drawn without one.
void DrawDib(const Dib& dib, platform::gdi::HDC dc, int x, int y, int width, int height);

}  // namespace ui
