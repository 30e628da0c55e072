// Reading and writing .ico files.
#include "tools/rc/ico_file.h"

#include "tools/rc/byte_writer.h"

namespace tools::rc {

using base::ByteReader;
using base::Error;

// Converts between an .ico file and a list of directory entries paired with bitmap bytes.
// ParseIcoFile walks the directory in order, checks and decodes each image as it meets it, and
// gives up on the first bad one, so a caller gets every image or an error naming the image by its
// position from 1. WriteIcoFile lays out the whole directory first and then the bitmaps in the
// same order.
base::Result<std::vector<IcoImage>> ParseIcoFile(base::Bytes file) {
  ByteReader reader(file);
  std::uint16_t reserved, type, count;
  if (!reader.ReadU16(reserved) || !reader.ReadU16(type) || !reader.ReadU16(count) || reserved != 0 || type != 1)
    return Error{"not an icon file"};
  if (count == 0) return Error{"icon file holds no images"};
  std::vector<IcoImage> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    IcoImage image;
    auto& e = image.entry;
    std::uint32_t offset;
    if (!reader.ReadU8(e.width) || !reader.ReadU8(e.height) || !reader.ReadU8(e.colorCount) ||
        !reader.ReadU8(e.reserved) || !reader.ReadU16(e.planes) || !reader.ReadU16(e.bitCount) ||
        !reader.ReadU32(e.bytesInRes) || !reader.ReadU32(offset))
      return Error{"icon file directory is cut short"};
    // Has to precede the subspan, since offset and size come straight from the file.
    if (!base::FitsIn(offset, e.bytesInRes, file.size()))
      return Error{"icon file image " + std::to_string(i + 1) + " lies past the end of the file"};
    auto bytes = file.subspan(offset, e.bytesInRes);
    if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
      return Error{"icon file image " + std::to_string(i + 1) + " is PNG-compressed, which 16-bit modules cannot hold"};
    auto decoded = platform::module::DecodeIconImage(bytes);
    if (!decoded) return Error{"icon file image " + std::to_string(i + 1) + ": " + decoded.error()};
    // A directory may leave these at 0: planes then becomes 1, and the bit count comes from the
    // decoded bitmap. Nonzero values are kept as they are.
    if (e.planes == 0) e.planes = 1;
    if (e.bitCount == 0) e.bitCount = static_cast<std::uint16_t>(decoded->bitCount);
    image.data.assign(bytes.begin(), bytes.end());
    images.push_back(std::move(image));
  }
  return images;
}

std::vector<std::uint8_t> WriteIcoFile(const std::vector<IcoImage>& images) {
  ByteWriter out;
  out.U16(0), out.U16(1), out.U16(static_cast<std::uint16_t>(images.size()));
  // Image data starts right after the directory: with two images at 6 + 32 = 38, and if the first
  // is 744 bytes long, the second is at 782.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const IcoImage& image : images) {
    const auto& e = image.entry;
    out.U8(e.width), out.U8(e.height), out.U8(e.colorCount), out.U8(e.reserved);
    out.U16(e.planes), out.U16(e.bitCount), out.U32(static_cast<std::uint32_t>(image.data.size())), out.U32(offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  for (const IcoImage& image : images) out.Bytes(image.data);
  return out.Take();
}

}  // namespace tools::rc
