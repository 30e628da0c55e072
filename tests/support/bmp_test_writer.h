// A BMP file written field by field, for the tests of the splash picture and the seeds of its
// fuzz target. Header-only; used only by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tests {

// A BMP file field by field: the file header, an info header of `headerSize` bytes (12: the core
// layout; otherwise the 40-byte layout, cut or padded with zeros), then the table and the bits.
struct BmpWriter {
  std::uint32_t headerSize = 40;
  std::int32_t width = 2, height = 2;
  std::uint16_t bitCount = 24;
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint8_t> table{};
  std::vector<std::uint8_t> bits = std::vector<std::uint8_t>(16, 0x80);
  std::optional<std::uint32_t> fileSize{};  // default: the true size
  char signature[2] = {'B', 'M'};

  static void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> info;
    Put32(info, headerSize);
    if (headerSize == 12) {
      Put16(info, static_cast<std::uint32_t>(width) & 0xFFFF);
      Put16(info, static_cast<std::uint32_t>(height) & 0xFFFF);
      Put16(info, 1);  // planes
      Put16(info, bitCount);
    } else {
      Put32(info, static_cast<std::uint32_t>(width));
      Put32(info, static_cast<std::uint32_t>(height));
      Put16(info, 1);
      Put16(info, bitCount);
      for (int i = 0; i < 4; ++i) Put32(info, 0);  // compression, image size, resolutions
      Put32(info, colorsUsed);
      Put32(info, 0);  // important colours
      info.resize(headerSize < 4 ? 4 : headerSize, 0);  // the size field stays
    }
    std::vector<std::uint8_t> file{static_cast<std::uint8_t>(signature[0]), static_cast<std::uint8_t>(signature[1])};
    const std::size_t total = 14 + info.size() + table.size() + bits.size();
    Put32(file, fileSize ? *fileSize : static_cast<std::uint32_t>(total));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + table.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), bits.begin(), bits.end());
    return file;
  }
};

}  // namespace tests
