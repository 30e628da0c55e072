// The version resource of a PE (32- and 64-bit Windows) image.
//
// Only the path to one resource is walked: the headers' resource directory entry, the section that
// holds it, and the three levels of the resource tree (type 16, name 1, first language). Nothing is
// loaded or mapped; every read is checked against the file and the section it must lie in.
//   0x3C of the MZ header: u32 offset of "PE\0\0"; then the 20-byte file header (u16 machine,
//   u16 section count, ..., u16 optional-header size at +16); the optional header (magic 0x10B for
//   32-bit, 0x20B for 64-bit) whose data directory 2 is the resource table (RVA, size); then
//   40-byte section headers (virtual size +8, RVA +12, raw size +16, raw file offset +20).
//   Resource directory: 16-byte header (u16 named count +12, u16 id count +14), then 8-byte
//   entries (u32 id or name, u32 offset with the high bit set for a subdirectory), offsets from the
//   resource table's start; a leaf is a 16-byte entry (u32 data RVA, u32 size, ...).
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "platform/module/random_access.h"

namespace platform::module {

// Reads the PE signature only: the offset at 0x3C leads to "PE\0\0".
bool IsPeImage(const RandomAccess& file);

// The bytes of the image's version resource (type 16, id 1). Fails when the file is not a PE image,
// has no such resource, or any offset on the way is out of bounds.
base::Result<std::vector<std::uint8_t>> ReadPeVersionResource(const RandomAccess& file);

}  // namespace platform::module
