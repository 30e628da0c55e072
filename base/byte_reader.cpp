// Bounded little-endian reads for every format reader.
#include "base/byte_reader.h"

namespace base {

// Decodes integers, byte views and strings from a borrowed span through one shared cursor,
// offset_. The wider reads build on the narrower ones: signed 16-bit on ReadU16, 64-bit on
// ReadU32, counted strings on ReadU8 and ReadBytes. An output argument is written only on success,
// so callers must test the result before using it.
bool ByteReader::ReadU8(std::uint8_t& out) {
  if (remaining() < 1) return false;
  out = bytes_[offset_++];
  return true;
}

bool ByteReader::ReadU16(std::uint16_t& out) {
  if (remaining() < 2) return false;
  // The first byte is the low one: 34 12 (hex) gives 0x1234.
  out = static_cast<std::uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
  offset_ += 2;
  return true;
}

bool ByteReader::ReadI16(std::int16_t& out) {
  std::uint16_t value;
  if (!ReadU16(value)) return false;
  out = static_cast<std::int16_t>(value);
  return true;
}

bool ByteReader::ReadU32(std::uint32_t& out) {
  if (remaining() < 4) return false;
  // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
  out = static_cast<std::uint32_t>(bytes_[offset_]) | static_cast<std::uint32_t>(bytes_[offset_ + 1]) << 8 |
        static_cast<std::uint32_t>(bytes_[offset_ + 2]) << 16 | static_cast<std::uint32_t>(bytes_[offset_ + 3]) << 24;
  offset_ += 4;
  return true;
}

bool ByteReader::ReadU64(std::uint64_t& out) {
  // Checking all 8 bytes first means neither half can fail, so a short input never loses its low
  // half.
  if (remaining() < 8) return false;
  std::uint32_t low = 0, high = 0;
  ReadU32(low);
  ReadU32(high);
  out = static_cast<std::uint64_t>(high) << 32 | low;
  return true;
}

bool ByteReader::ReadBytes(std::size_t count, Bytes& out) {
  if (count > remaining()) return false;
  // A view, not a copy: it is valid only as long as the underlying buffer.
  out = bytes_.subspan(offset_, count);
  offset_ += count;
  return true;
}

bool ByteReader::ReadCString(std::string& out) {
  for (std::size_t end = offset_; end < bytes_.size(); ++end) {
    if (bytes_[end] == 0) {
      out.assign(reinterpret_cast<const char*>(bytes_.data() + offset_), end - offset_);
      offset_ = end + 1;
      return true;
    }
  }
  return false;
}

bool ByteReader::ReadWideCString(std::u16string& out16) {
  std::u16string units;
  // Stepping by whole units means a lone last byte ends the scan and the read fails.
  for (std::size_t at = offset_; FitsIn(at, 2, bytes_.size()); at += 2) {
    char16_t unit = static_cast<char16_t>(bytes_[at] | bytes_[at + 1] << 8);
    if (unit == 0) {
      out16 = std::move(units);
      offset_ = at + 2;
      return true;
    }
    units.push_back(unit);
  }
  return false;
}

bool ByteReader::ReadCountedString(std::string& out) {
  std::size_t start = offset_;
  std::uint8_t length;
  Bytes text;
  if (!ReadU8(length) || !ReadBytes(length, text)) {
    // ReadU8 may already have consumed the length byte, so the cursor is put back.
    offset_ = start;
    return false;
  }
  out.assign(reinterpret_cast<const char*>(text.data()), text.size());
  return true;
}

}  // namespace base
