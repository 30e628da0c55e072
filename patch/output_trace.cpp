// The rebuilt file's checksum from its writes; see output_trace.h.
#include "patch/output_trace.h"

#include <algorithm>
#include <array>

#include "fs/check_sum.h"

namespace patch {

void OutputTrace::Wrote(std::uint64_t offset, const void* data, std::size_t count) {
  if (!valid_) return;
  if (stretches_.empty() || stretches_.back().offset + stretches_.back().length != offset) {
    if (stretches_.size() == kMaxStretches) {
      valid_ = false;
      return;
    }
    stretches_.push_back({offset, 0, 0xFFFFFFFF});
  }
  Stretch& s = stretches_.back();
  s.reg = fs::Crc32Update(s.reg, {static_cast<const std::uint8_t*>(data), count});
  s.length += count;
}

void OutputTrace::Resized(std::uint64_t length) {
  // A cut into written bytes leaves a stretch whose checksum no longer describes them; a longer
  // file only gains zeros where nothing was written, which the tiling test finds as a hole.
  for (const Stretch& s : stretches_) {
    if (s.offset + s.length > length) valid_ = false;
  }
}

namespace {

// CRC-32 arithmetic modulo the polynomial, for joining the checksums of consecutive stretches:
// crc(A B) = crc(A) * x^(8 |B|) + crc(B).
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return p;
}

std::uint32_t PowerOfXModP(std::uint64_t bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 64> t{};
    t[0] = 1u << 30;  // x^1
    for (std::size_t k = 1; k < t.size(); ++k) t[k] = MultiplyModP(t[k - 1], t[k - 1]);
    return t;
  }();
  std::uint32_t p = 1u << 31;  // x^0
  for (unsigned k = 3; bytes != 0; bytes >>= 1, ++k) {
    if (bytes & 1) p = MultiplyModP(table[k % 64], p);
  }
  return p;
}

}  // namespace

std::optional<std::uint32_t> OutputTrace::Checksum(std::uint64_t length) {
  if (!valid_) return std::nullopt;
  std::sort(stretches_.begin(), stretches_.end(),
            [](const Stretch& a, const Stretch& b) { return a.offset < b.offset; });
  std::uint32_t crc = 0;
  std::uint64_t end = 0;
  for (const Stretch& s : stretches_) {
    if (s.offset != end) return std::nullopt;  // a hole or an overlap
    crc = MultiplyModP(PowerOfXModP(s.length), crc) ^ (s.reg ^ 0xFFFFFFFFu);
    end += s.length;
  }
  if (end != length) return std::nullopt;
  return crc;
}

}  // namespace patch
