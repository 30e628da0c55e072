// One bounded cursor over untrusted bytes.
//
// Every reader of a format we take in (modules, templates, version blocks, update files, fork
// tables, patch blocks, pictures, payloads) decodes its fields through ByteReader: a read either
// succeeds and moves the cursor, or fails and leaves it where it was. Numbers are little-endian, as
// in every one of those formats. Nothing here allocates except the string reads, and nothing here
// knows where the bytes came from: the readers fetch them, this only decodes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace base {

using Bytes = std::span<const std::uint8_t>;

// True when [offset, offset + length) lies inside a buffer of `size` bytes; cannot overflow.
constexpr bool FitsIn(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Rounds `value` up to a multiple of 4, as the version blocks align their fields.
constexpr std::size_t AlignTo4(std::size_t value) { return (value + 3) & ~std::size_t{3}; }

class ByteReader {
 public:
  explicit ByteReader(Bytes bytes, std::size_t offset = 0) : bytes_(bytes), offset_(offset) {}

  std::size_t offset() const { return offset_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const { return offset_ <= bytes_.size() ? bytes_.size() - offset_ : 0; }
  Bytes bytes() const { return bytes_; }

  bool Seek(std::size_t offset) {
    if (offset > bytes_.size()) return false;
    offset_ = offset;
    return true;
  }
  bool Skip(std::size_t count) {
    if (count > remaining()) return false;
    offset_ += count;
    return true;
  }

  bool ReadU8(std::uint8_t& out);
  bool ReadU16(std::uint16_t& out);
  bool ReadI16(std::int16_t& out);
  bool ReadU32(std::uint32_t& out);
  bool ReadU64(std::uint64_t& out);
  bool ReadBytes(std::size_t count, Bytes& out);

  // A NUL-terminated 8-bit string; the NUL is consumed, not stored.
  bool ReadCString(std::string& out);
  // A string of little-endian 16-bit units ending with a zero unit (the zero is consumed).
  bool ReadWideCString(std::u16string& out16);
  // A string whose length is given by its first byte.
  bool ReadCountedString(std::string& out);

 private:
  Bytes bytes_;
  std::size_t offset_;
};

}  // namespace base
