// For tests only: writes streams of the compressed format field by field, so that each test case
// names what it puts where.
//
// Bits are collected least significant first in an ordinary byte stream; Units() then pads to a
// whole unit and swaps the two bytes of every unit, which gives the stored form. Stored blocks
// therefore align with AlignToUnit() (16 bits), not to a byte.
#pragma once

#include <cstdint>
#include <vector>

namespace tests {

class StreamWriter {
 public:
  StreamWriter& Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      Bit((value >> i) & 1);
    }
    return *this;
  }
  // A Huffman code: its first (most significant) bit first.
  StreamWriter& Code(std::uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) {
      Bit((code >> i) & 1);
    }
    return *this;
  }
  StreamWriter& AlignToUnit() {
    while (bitCount_ % 16 != 0) Bit(0);
    return *this;
  }
  StreamWriter& Byte(std::uint8_t value) { return Bits(value, 8); }
  // A whole stored block: header, alignment, LEN, NLEN, the data and the byte skipped after odd data.
  // Data of more than 65,535 bytes is split into as many blocks as it needs.
  StreamWriter& StoredBlock(bool final, const std::vector<std::uint8_t>& data) {
    if (data.size() > 65535) {
      StoredBlock(false, std::vector<std::uint8_t>(data.begin(), data.begin() + 65535));
      return StoredBlock(final, std::vector<std::uint8_t>(data.begin() + 65535, data.end()));
    }
    Bits(final ? 1 : 0, 1).Bits(0, 2).AlignToUnit();
    const auto length = static_cast<std::uint32_t>(data.size());
    Bits(length, 16).Bits(~length & 0xFFFF, 16);
    for (const std::uint8_t byte : data) Byte(byte);
    if (length % 2 == 1) Byte(0);
    return *this;
  }
  unsigned bitCount() const { return bitCount_; }

  // The stored form: padded to a whole unit, two bytes of each unit swapped.
  std::vector<std::uint8_t> Units() const {
    std::vector<std::uint8_t> out = bytes_;
    if (out.size() % 2 != 0) out.push_back(0);
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
  }

 private:
  void Bit(std::uint32_t bit) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<std::uint8_t>(bit << (bitCount_ % 8));
    ++bitCount_;
  }
  std::vector<std::uint8_t> bytes_;
  unsigned bitCount_ = 0;
};

// Canonical codes of a list of code lengths, as a decoder assigns them.
struct CanonicalCode {
  std::vector<std::uint32_t> codes;
  std::vector<unsigned> lengths;

  explicit CanonicalCode(const std::vector<unsigned>& codeLengths) : codes(codeLengths.size()), lengths(codeLengths) {
    unsigned count[16] = {};
    for (unsigned length : codeLengths) ++count[length];
    count[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t code = 0;
    for (unsigned bits = 1; bits < 16; ++bits) {
      code = (code + count[bits - 1]) << 1;
      next[bits] = code;
    }
    for (std::size_t symbol = 0; symbol < codeLengths.size(); ++symbol) {
      if (codeLengths[symbol] != 0) codes[symbol] = next[codeLengths[symbol]]++;
    }
  }
  void Write(StreamWriter& writer, unsigned symbol) const { writer.Code(codes[symbol], lengths[symbol]); }
};

// The header of a dynamic block whose code lengths are sent plainly: every code-length symbol 0 to
// 15 has a 4-bit code (a complete code of 16 codes), so each length is one 4-bit code.
inline void PlainDynamicHeader(StreamWriter& writer, bool final, const std::vector<unsigned>& litLen,
                               const std::vector<unsigned>& dist) {
  writer.Bits(final ? 1 : 0, 1).Bits(2, 2);
  writer.Bits(static_cast<std::uint32_t>(litLen.size() - 257), 5)
      .Bits(static_cast<std::uint32_t>(dist.size() - 1), 5)
      .Bits(19 - 4, 4);
  static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (unsigned symbol : kOrder) writer.Bits(symbol < 16 ? 4 : 0, 3);
  std::vector<unsigned> codeLengthLengths(19, 0);
  for (unsigned symbol = 0; symbol < 16; ++symbol) codeLengthLengths[symbol] = 4;
  const CanonicalCode codeLengthCode(codeLengthLengths);
  for (unsigned length : litLen) codeLengthCode.Write(writer, length);
  for (unsigned length : dist) codeLengthCode.Write(writer, length);
}

}  // namespace tests
