// Reading icon groups and decoding icon images.
#include "platform/module/icon.h"

#include <cstdlib>

namespace platform::module {

// Turns icon resources into ARGB pixels. FindIcon drives the rest: it looks up the group, has
// ParseIconGroup read its directory, lets ChooseIconEntry pick one entry, then follows that
// entry's id to the image resource and decodes it with DecodeIconImage. Both parsers check sizes
// before they index into the data and return an error for input that is cut short. No state is
// kept between calls.
base::Result<IconGroup> ParseIconGroup(base::Bytes data) {
  base::ByteReader reader(data);
  std::uint16_t reserved, type, count;
  if (!reader.ReadU16(reserved) || !reader.ReadU16(type) || !reader.ReadU16(count))
    return base::Error{"icon group is cut short in its header"};
  if (type != 1) return base::Error{"icon group has type " + std::to_string(type) + ", not 1 (icon)"};
  // This one check covers the whole directory, which is why the loop below ignores the results of
  // its reads: 3 images need 42 bytes after the header.
  if (std::size_t{count} * 14 > reader.remaining())
    return base::Error{"icon group claims " + std::to_string(count) + " images, more than it holds"};
  IconGroup group;
  for (std::uint16_t i = 0; i < count; ++i) {
    IconDirEntry e;
    reader.ReadU8(e.width), reader.ReadU8(e.height), reader.ReadU8(e.colorCount), reader.ReadU8(e.reserved);
    reader.ReadU16(e.planes), reader.ReadU16(e.bitCount), reader.ReadU32(e.bytesInRes), reader.ReadU16(e.id);
    group.entries.push_back(e);
  }
  return group;
}

base::Result<IconImage> DecodeIconImage(base::Bytes data) {
  base::ByteReader reader(data);
  std::uint32_t headerSize, compression, colorsUsed, skip32;
  std::uint32_t rawWidth, rawHeight;
  std::uint16_t planes, bitCount;
  if (!reader.ReadU32(headerSize) || !reader.ReadU32(rawWidth) || !reader.ReadU32(rawHeight) ||
      !reader.ReadU16(planes) || !reader.ReadU16(bitCount) || !reader.ReadU32(compression) || !reader.ReadU32(skip32) ||
      !reader.ReadU32(skip32) || !reader.ReadU32(skip32) || !reader.ReadU32(colorsUsed))
    return base::Error{"icon image is cut short in its bitmap header"};
  if (headerSize < 40) return base::Error{"icon image has a bitmap header of " + std::to_string(headerSize) + " bytes"};
  if (compression != 0) return base::Error{"icon image is compressed"};
  // Width and height are signed in the header; an icon's are positive and at most 256.
  if (rawWidth < 1 || rawWidth > 256 || rawHeight < 2 || rawHeight > 512 || rawHeight % 2 != 0)
    return base::Error{"icon image has an unusable size"};
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return base::Error{"icon image has " + std::to_string(bitCount) + " bits per pixel"};

  const int width = static_cast<int>(rawWidth);
  // The stored height counts colour rows and mask rows together, so 64 means an icon 32 pixels
  // high; the evenness check above keeps this division exact.
  const int height = static_cast<int>(rawHeight / 2);
  std::size_t paletteSize = 0;
  if (bitCount <= 8) {
    std::size_t maxColors = std::size_t{1} << bitCount;
    // A count of 0 stands for a full palette, so 4 bits per pixel gives 16 entries. A smaller
    // count is accepted, and pixels may then index past it.
    paletteSize = colorsUsed == 0 ? maxColors : colorsUsed;
    if (paletteSize > maxColors) return base::Error{"icon image has more palette entries than its depth allows"};
  }
  // Seeks by the stated header size instead of assuming 40, so that a longer header is skipped in
  // full before the palette.
  if (!reader.Seek(headerSize)) return base::Error{"icon image is cut short in its bitmap header"};
  base::Bytes palette, colorBits, maskBits;
  // Rows are rounded up to whole 32-bit units: at 4 bits per pixel, 8 pixels take 32 bits or 4
  // bytes, while 9 pixels take 36 bits and so 8 bytes.
  const std::size_t colorStride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
  const std::size_t maskStride = ((std::size_t(width) + 31) / 32) * 4;
  if (!reader.ReadBytes(paletteSize * 4, palette)) return base::Error{"icon image is cut short in its palette"};
  if (!reader.ReadBytes(colorStride * height, colorBits)) return base::Error{"icon image is cut short in its colour bitmap"};
  if (!reader.ReadBytes(maskStride * height, maskBits)) return base::Error{"icon image is cut short in its mask"};

  IconImage image;
  image.width = width;
  image.height = height;
  image.bitCount = bitCount;
  image.pixels.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up but returned top-down, so for a height of 32 output row 0 comes
    // from stored row 31. The mask is flipped the same way to stay aligned with the colours.
    const std::uint8_t* row = colorBits.data() + std::size_t(height - 1 - y) * colorStride;
    const std::uint8_t* mask = maskBits.data() + std::size_t(height - 1 - y) * maskStride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb = 0;
      if (bitCount <= 8) {
        std::size_t bitPos = std::size_t(x) * bitCount;
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 1 gives bitPos 4
        // and a shift of 0, the low half of byte 0; at 1 bit, x = 3 gives a shift of 4.
        unsigned index = (row[bitPos / 8] >> (8 - bitCount - bitPos % 8)) & ((1u << bitCount) - 1);
        if (index < paletteSize) {
          const std::uint8_t* quad = palette.data() + index * 4;  // blue, green, red, unused
          argb = 0xFF000000u | std::uint32_t{quad[2]} << 16 | std::uint32_t{quad[1]} << 8 | quad[0];
        } else {
          argb = 0xFF000000u;  // an index past a short palette draws black, as a display would
        }
      } else {
        const std::uint8_t* p = row + std::size_t(x) * (bitCount / 8);
        std::uint32_t alpha = bitCount == 32 ? p[3] : 0xFF;
        argb = alpha << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
      }
      bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
      // Only alpha is cleared; the colour bits stay in the pixel. This also overrides the alpha
      // that a 32-bit image brings along.
      if (transparent) argb &= 0x00FFFFFFu;
      image.pixels[std::size_t(y) * width + x] = argb;
    }
  }
  return image;
}

const IconDirEntry* ChooseIconEntry(const IconGroup& group, int size) {
  const IconDirEntry* best = nullptr;
  int bestDistance = 0;
  for (const IconDirEntry& e : group.entries) {
    int w = e.width == 0 ? 256 : e.width;
    int h = e.height == 0 ? 256 : e.height;
    int distance = std::abs(w - size) + std::abs(h - size);
    // Distance adds the width and height differences, so for size 32 both 16 x 16 and 48 x 48
    // score 32 and the deeper one wins. On a full tie the earlier entry stays. The result points
    // into `group`, and is null when the group is empty.
    if (best == nullptr || distance < bestDistance || (distance == bestDistance && e.bitCount > best->bitCount)) {
      best = &e;
      bestDistance = distance;
    }
  }
  return best;
}

base::Result<IconImage> FindIcon(const NeModule& module, const ResourceId& id, int size) {
  const ResourceEntry* groupEntry = module.Find(ResourceType::kGroupIcon, id);
  if (groupEntry == nullptr) return base::Error{"no icon group " + id.ToString()};
  auto group = ParseIconGroup(module.Data(*groupEntry));
  if (!group) return base::Error{"icon group " + id.ToString() + ": " + group.error()};
  const IconDirEntry* choice = ChooseIconEntry(*group, size);
  if (choice == nullptr) return base::Error{"icon group " + id.ToString() + " lists no images"};
  // The entry's id numbers a separate ICON resource, unrelated to the group's own id, so a group
  // can be present while its image is not.
  const ResourceEntry* imageEntry = module.Find(ResourceType::kIcon, choice->id);
  if (imageEntry == nullptr)
    return base::Error{"icon group " + id.ToString() + " names missing icon " + std::to_string(choice->id)};
  auto image = DecodeIconImage(module.Data(*imageEntry));
  if (!image) return base::Error{"icon " + std::to_string(choice->id) + ": " + image.error()};
  return image;
}

}  // namespace platform::module
