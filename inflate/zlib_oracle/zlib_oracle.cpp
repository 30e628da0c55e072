// zlib behind the oracle's interface; see zlib_oracle.h.
#include "inflate/zlib_oracle/zlib_oracle.h"

#include <zlib.h>

#include <utility>

namespace zlib_oracle {

// An empty result can only mean failure, because even empty input deflates to a short stream with
// a final block.
std::vector<std::uint8_t> RawDeflate(std::span<const std::uint8_t> data, int level, int memLevel) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound is asked for after the initialisation, since it depends on the level and memory
  // settings. With that much room a single deflate call with Z_FINISH can take in the whole input.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? out : std::vector<std::uint8_t>{};
}

std::vector<int> BlockTypes(std::span<const std::uint8_t> raw) {
  // Reads the two type bits that follow the one-bit final flag of the header at `bit`. They may
  // straddle two bytes, so a 16-bit word is built first: with bit % 8 = 6 the shift is 7, which
  // takes the top bit of one byte and the lowest bit of the next. Bytes past the end count as 0.
  auto typeAt = [&](std::size_t bit) {
    const auto byteAt = [&](std::size_t i) { return i < raw.size() ? unsigned{raw[i]} : 0u; };
    const unsigned word = byteAt(bit / 8) | (byteAt(bit / 8 + 1) << 8);
    return static_cast<int>((word >> (bit % 8 + 1)) & 3);
  };
  z_stream z{};
  if (raw.empty() || inflateInit2(&z, -15) != Z_OK) return {};
  std::vector<int> types = {typeAt(0)};
  // The decoded bytes are thrown away and the buffer is used again in each round; zlib keeps its
  // own window for back-references.
  std::vector<std::uint8_t> sink(1 << 16);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  for (;;) {
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    const uLong inBefore = z.total_in;
    const uLong outBefore = z.total_out;
    const int result = inflate(&z, Z_BLOCK);
    if (result == Z_STREAM_END) break;
    // A call that neither moves nor stops at a boundary means that the input ran out early. The
    // list is cleared so that the caller never sees the types of only a part of the stream.
    if (result != Z_OK || (z.total_in == inBefore && z.total_out == outBefore && !(z.data_type & 128))) {
      types.clear();
      break;
    }
    // Stopped at a block boundary (and not after the final block): the next header starts after
    // the bits that zlib holds unused of the last byte it took.
    if ((z.data_type & 128) && !(z.data_type & 64)) {
      // With 10 bytes taken and 3 bits unused, the next header starts at bit 80 - 3 = 77, which is
      // bit 5 of byte 9. Bit 0 is skipped because its type is already in the list.
      const std::size_t bit = z.total_in * 8 - static_cast<std::size_t>(z.data_type & 7);
      if (bit != 0) types.push_back(typeAt(bit));
    }
  }
  inflateEnd(&z);
  return types;
}

std::optional<std::vector<std::uint8_t>> ToUnitStream(std::span<const std::uint8_t> raw) {
  const std::vector<int> types = BlockTypes(raw);
  if (types.empty()) return std::nullopt;
  for (const int type : types) {
    if (type != 2) return std::nullopt;
  }
  std::vector<std::uint8_t> out(raw.begin(), raw.end());
  // Padding comes before the swap, which touches bytes in pairs: 01 02 03 becomes 01 02 03 00 and
  // then 02 01 00 03.
  if (out.size() % 2 != 0) out.push_back(0);
  for (std::size_t i = 0; i < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

bool RawInflate(std::span<const std::uint8_t> raw, std::span<std::uint8_t> out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  // Both tests are needed: a stream with too little output ends properly but leaves total_out
  // short, and one with too much never reaches Z_STREAM_END in the room given.
  const bool ok = result == Z_STREAM_END && z.total_out == out.size();
  inflateEnd(&z);
  return ok;
}

}  // namespace zlib_oracle
