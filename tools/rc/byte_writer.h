// Little-endian output for the module writers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools::rc {

// Collects a module's bytes in order. Sizes or offsets not known yet are written as a placeholder
// and filled in later with the Patch methods, at a position noted from size().
class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  // Negative values keep their two's complement bits: -2 is written as FE FF.
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  void CString(std::string_view s) {
    Text(s);
    U8(0);
  }
  // Alignment counts from the start of the buffer and must not be 0: from size 5, PadTo(4) adds
  // three zeros.
  void PadTo(std::size_t alignment) {
    while (bytes_.size() % alignment != 0) U8(0);
  }
  // Overwrites a 16-bit value written earlier.
  void PatchU16(std::size_t at, std::uint16_t v) {
    // Both bytes must have been written before; patching does not extend the buffer.
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void PatchU32(std::size_t at, std::uint32_t v) {
    PatchU16(at, static_cast<std::uint16_t>(v));
    PatchU16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }

  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tools::rc
