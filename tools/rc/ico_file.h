// .ico files, the source of ICON resources.
//
// Layout: u16 reserved (0), u16 type (1), u16 count, then per image 16 bytes: u8 width, u8 height,
// u8 colour count, u8 reserved, u16 planes, u16 bit count, u32 size, u32 offset of the image from
// the file's start. The images are the same device-independent bitmaps a module stores (icon.h).
// Images compressed as PNG cannot be stored in a 16-bit module and are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "platform/module/icon.h"

namespace tools::rc {

struct IcoImage {
  platform::module::IconDirEntry entry;  // `id` unused; planes and bit count taken from the bitmap
  std::vector<std::uint8_t> data;        // when the directory left them 0
};

base::Result<std::vector<IcoImage>> ParseIcoFile(base::Bytes file);

// The .ico file of a module's icon group and its images (the inverse, for tests and extraction).
std::vector<std::uint8_t> WriteIcoFile(const std::vector<IcoImage>& images);

}  // namespace tools::rc
