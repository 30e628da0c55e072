// Icon groups and icon images of 16-bit modules, and their decoding into pixels.
//
// An icon resource is a group (GROUP_ICON) that lists images of several sizes and colour depths;
// each image is its own ICON resource, numbered independently of the group. Layout of a group:
//   u16 reserved (0), u16 type (1 = icon), u16 count, then per image 14 bytes:
//   u8 width, u8 height (0 means 256), u8 colour count, u8 reserved, u16 planes, u16 bit count,
//   u32 size of the image in bytes, u16 ICON resource number.
// An image is a device-independent bitmap without its file header: a 40-byte BITMAPINFOHEADER whose
// height counts the colour bitmap and the mask (twice the icon's height), the palette, the colour
// (XOR) bitmap and the 1-bit transparency (AND) mask, rows bottom-up, each padded to 4 bytes.
// A .ico file holds the same images behind a 16-byte directory entry per image.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/module/ne_module.h"

namespace platform::module {

struct IconDirEntry {
  std::uint8_t width = 0;   // 0 means 256
  std::uint8_t height = 0;  // 0 means 256
  std::uint8_t colorCount = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t bytesInRes = 0;
  std::uint16_t id = 0;  // the ICON resource that holds this image
};

struct IconGroup {
  std::vector<IconDirEntry> entries;
};

base::Result<IconGroup> ParseIconGroup(base::Bytes data);

// A decoded image: pixels 0xAARRGGBB, top row first; alpha is 0 where the mask makes the icon
// transparent and 255 elsewhere (32-bit images keep their own alpha).
struct IconImage {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  std::vector<std::uint32_t> pixels;
};

// Decodes one image (1, 4, 8, 24 or 32 bits per pixel, uncompressed).
base::Result<IconImage> DecodeIconImage(base::Bytes data);

// The entry of `group` that suits a display of icons of `size` pixels best: the closest size, then
// the most colours.
const IconDirEntry* ChooseIconEntry(const IconGroup& group, int size = 32);

// The module's icon group `id`, its best image for `size` decoded.
base::Result<IconImage> FindIcon(const NeModule& module, const ResourceId& id, int size = 32);

}  // namespace platform::module
