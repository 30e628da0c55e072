// The DEFLATE length and distance alphabets as the encoder needs them: the symbol and extra bits
// of every match length and distance, as constant tables.
#pragma once

#include <array>
#include <cstdint>

namespace tools::encoder {

inline constexpr unsigned kNumLitLen = 286;
inline constexpr unsigned kNumDist = 30;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 258;

struct LengthCode {
  std::uint16_t symbol;  // 257 to 285
  std::uint8_t extraBits;
  std::uint16_t extra;
};

constexpr std::array<LengthCode, kMaxMatch + 1> MakeLengthCodes() {
  std::array<LengthCode, kMaxMatch + 1> codes{};
  unsigned base = 3;
  for (unsigned index = 0; index < 28; ++index) {
    const unsigned extraBits = index < 8 ? 0 : index / 4 - 1;
    for (unsigned extra = 0; extra < (1u << extraBits); ++extra) {
      codes[base + extra] = {static_cast<std::uint16_t>(257 + index), static_cast<std::uint8_t>(extraBits),
                             static_cast<std::uint16_t>(extra)};
    }
    base += 1u << extraBits;
  }
  codes[258] = {285, 0, 0};  // 258 has a symbol of its own (284 with extra 31 is not used)
  return codes;
}
inline constexpr std::array<LengthCode, kMaxMatch + 1> kLengthCodes = MakeLengthCodes();

constexpr unsigned DistExtraBits(unsigned symbol) { return symbol < 4 ? 0 : symbol / 2 - 1; }

constexpr std::array<std::uint16_t, kNumDist> MakeDistBases() {
  std::array<std::uint16_t, kNumDist> bases{};
  unsigned base = 1;
  for (unsigned symbol = 0; symbol < kNumDist; ++symbol) {
    bases[symbol] = static_cast<std::uint16_t>(base);
    base += 1u << DistExtraBits(symbol);
  }
  return bases;
}
inline constexpr std::array<std::uint16_t, kNumDist> kDistBases = MakeDistBases();

// Distance symbols of distances 1 to 256 directly, of larger ones by (distance - 1) >> 7.
struct DistSymbolTable {
  std::array<std::uint8_t, 256> small{};
  std::array<std::uint8_t, 256> large{};
};
constexpr DistSymbolTable MakeDistSymbolTable() {
  DistSymbolTable table{};
  for (unsigned symbol = 0; symbol < kNumDist; ++symbol) {
    const unsigned first = kDistBases[symbol];
    const unsigned last = first + (1u << DistExtraBits(symbol)) - 1;
    for (unsigned d = first; d <= last; ++d) {
      if (d <= 256) {
        table.small[d - 1] = static_cast<std::uint8_t>(symbol);
      } else {
        table.large[(d - 1) >> 7] = static_cast<std::uint8_t>(symbol);
      }
    }
  }
  return table;
}
inline constexpr DistSymbolTable kDistSymbolTable = MakeDistSymbolTable();

inline unsigned DistSymbol(unsigned distance) {
  return distance <= 256 ? kDistSymbolTable.small[distance - 1] : kDistSymbolTable.large[(distance - 1) >> 7];
}

}  // namespace tools::encoder
