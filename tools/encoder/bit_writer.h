// The encoder's bit writer: fields least significant bit first, collected in ordinary byte order,
// and turned into 16-bit units (high byte first) at the end.
//
// Writing the stream as bytes and swapping the two bytes of every unit once at the end gives
// exactly the unit order of the format; what this writer must know of units is only where the
// next unit boundary is, for stored blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace tools::encoder {

class BitWriter {
 public:
  // Writes the low `count` bits of `value` (count at most 32).
  void Bits(std::uint32_t value, unsigned count) {
    buffer_ |= static_cast<std::uint64_t>(value) << held_;
    held_ += count;
    while (held_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      held_ -= 8;
    }
  }
  // Zero bits up to the next 16-bit unit boundary.
  void AlignToUnit() {
    const unsigned used = static_cast<unsigned>((bytes_.size() * 8 + held_) % 16);
    if (used != 0) Bits(0, 16 - used);
  }
  std::uint64_t bitCount() const { return bytes_.size() * 8 + held_; }
  // Appends whole bytes; the writer must be on a byte boundary.
  void Bytes(const std::uint8_t* data, std::size_t count) { bytes_.insert(bytes_.end(), data, data + count); }
  bool OnByteBoundary() const { return held_ == 0; }

  // The stream: padded with zero bits to a whole unit, the two bytes of every unit swapped.
  std::vector<std::uint8_t> Finish() {
    AlignToUnit();
    std::vector<std::uint8_t> out = std::move(bytes_);
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    bytes_.clear();
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t buffer_ = 0;
  unsigned held_ = 0;
};

}  // namespace tools::encoder
