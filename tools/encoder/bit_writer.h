// The encoder's bit writer: fields least significant bit first, collected in ordinary byte order,
// and turned into 16-bit units (high byte first) at the end.
//
// Writing the stream as bytes and swapping the two bytes of every unit once at the end gives
// exactly the unit order of the format; what this writer must know of units is only where the
// next unit boundary is, for stored blocks.
//
// With a drain, the stream is handed on in pieces of whole units as it grows, and never held
// whole: for streams of a file up to 2 GiB.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace tools::encoder {

// Takes the bytes of a stream as they are made, in order.
using ByteDrain = std::function<void(std::span<const std::uint8_t> bytes)>;

class BitWriter {
 public:
  BitWriter() = default;
  explicit BitWriter(ByteDrain drain) : drain_(std::move(drain)) {}

  // Writes the low `count` bits of `value` (count at most 32).
  void Bits(std::uint32_t value, unsigned count) {
    buffer_ |= static_cast<std::uint64_t>(value) << held_;
    held_ += count;
    while (held_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      held_ -= 8;
    }
    if (drain_ && bytes_.size() >= kDrainAt) Drain(bytes_.size() & ~std::size_t{1});
  }
  // Zero bits up to the next 16-bit unit boundary.
  void AlignToUnit() {
    const unsigned used = static_cast<unsigned>(bitCount() % 16);
    if (used != 0) Bits(0, 16 - used);
  }
  std::uint64_t bitCount() const { return (drained_ + bytes_.size()) * 8 + held_; }
  // Appends whole bytes; the writer must be on a byte boundary.
  void Bytes(const std::uint8_t* data, std::size_t count) {
    bytes_.insert(bytes_.end(), data, data + count);
    if (drain_ && bytes_.size() >= kDrainAt) Drain(bytes_.size() & ~std::size_t{1});
  }
  bool OnByteBoundary() const { return held_ == 0; }

  // The stream: padded with zero bits to a whole unit, the two bytes of every unit swapped. With a
  // drain, its last bytes go to the drain and nothing is returned.
  std::vector<std::uint8_t> Finish() {
    AlignToUnit();
    Swap(bytes_.size());
    if (drain_) {
      drain_(bytes_);
      drained_ += bytes_.size();
      bytes_.clear();
      return {};
    }
    return std::move(bytes_);
  }

 private:
  static constexpr std::size_t kDrainAt = 1 << 20;
  // Units always start at an even offset of the stream, and only whole units are drained.
  void Swap(std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(bytes_[i], bytes_[i + 1]);
  }
  void Drain(std::size_t count) {
    Swap(count);
    drain_(std::span<const std::uint8_t>(bytes_.data(), count));
    drained_ += count;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  ByteDrain drain_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t drained_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned held_ = 0;
};

}  // namespace tools::encoder
