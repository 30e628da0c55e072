// Building decoding tables from code lengths; see huffman_table.h for the entry layout.
//
// Codes are assigned canonically (shorter codes first, then by symbol), as every DEFLATE code is.
// Because the bit buffer hands out the first bit of a code in its least significant bit, each code
// is entered bit-reversed. A code of at most `tableBits` bits fills every first-level entry whose
// low bits equal it; a longer code goes into the second-level table of its first `tableBits` bits,
// whose width is just enough for the codes that share that prefix.
#include "inflate/huffman_table.h"

#include <algorithm>

namespace inflate {

namespace {

// Entry of a length or distance symbol before its codeword bits are added.
constexpr std::uint32_t BaseEntry(unsigned base, unsigned extraBits) { return (base << 8) | extraBits; }

constexpr SymbolEntries MakeSymbolEntries() {
  SymbolEntries entries{};
  for (unsigned literal = 0; literal < 256; ++literal) {
    entries.litLen[literal] = kEntryLiteral | (literal << 8);
  }
  entries.litLen[256] = kEntryEndOfBlock;
  // Lengths 3 to 258: symbols 257 to 264 without extra bits, then four symbols for each number of
  // extra bits from 1 to 5, and 285 for 258 alone.
  unsigned length = 3;
  for (unsigned symbol = 257; symbol < 285; ++symbol) {
    const unsigned index = symbol - 257;
    const unsigned extra = index < 8 ? 0 : index / 4 - 1;
    entries.litLen[symbol] = BaseEntry(length, extra);
    length += 1u << extra;
  }
  entries.litLen[285] = BaseEntry(258, 0);
  // Distances 1 to 32,768: codes 0 to 3 without extra bits, then two codes for each number of
  // extra bits from 1 to 13.
  unsigned distance = 1;
  for (unsigned symbol = 0; symbol < kNumDistSymbols; ++symbol) {
    const unsigned extra = symbol < 4 ? 0 : symbol / 2 - 1;
    entries.dist[symbol] = BaseEntry(distance, extra);
    distance += 1u << extra;
  }
  for (unsigned symbol = 0; symbol < kNumCodeLengthSymbols; ++symbol) {
    entries.codeLength[symbol] = symbol << 8;
  }
  return entries;
}

constexpr SymbolEntries kSymbolEntries = MakeSymbolEntries();
static_assert(EntryValue(kSymbolEntries.litLen[284]) == 227 && EntryDropBits(kSymbolEntries.litLen[284]) == 5);
static_assert(EntryValue(kSymbolEntries.dist[29]) == 24577 && EntryDropBits(kSymbolEntries.dist[29]) == 13);

std::uint32_t ReverseBits(std::uint32_t code, unsigned bits) {
  std::uint32_t reversed = 0;
  for (unsigned i = 0; i < bits; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

// A symbol's entry with `codeBits` bits of codeword.
std::uint32_t WithCodeBits(std::uint32_t entry, unsigned codeBits) {
  return entry + codeBits + (codeBits << 24);
}

}  // namespace

const SymbolEntries& StandardSymbolEntries() { return kSymbolEntries; }

std::int16_t BuildHuffmanTable(std::span<const std::uint8_t> lengths, std::span<const std::uint32_t> symbolEntries,
                               unsigned defaultTableBits, std::span<std::uint32_t> storage, HuffmanTable& table,
                               unsigned carefulDefaultBits, std::span<std::uint8_t> carefulStorage) {
  std::array<unsigned, kMaxCodeBits + 1> count{};
  for (const std::uint8_t length : lengths) {
    ++count[length];
  }
  count[0] = 0;

  // The code rule: measure the codes against the code space, one length at a time.
  std::int32_t left = 1;
  unsigned used = 0;
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    left = left * 2 - static_cast<std::int32_t>(count[bits]);
    if (left < 0) return -5;
    used += count[bits];
  }
  if (used == 0) {
    // An empty code: every lookup finds no symbol.
    const unsigned bits = 1;
    if (storage.size() < (1u << bits)) return -6;
    for (unsigned i = 0; i < (1u << bits); ++i) {
      storage[i] = kEntryInvalid;
    }
    table = {storage.data(), bits, bits, nullptr};
    return 0;
  }
  if (left > 0) return -4;

  unsigned minBits = 1;
  while (count[minBits] == 0) ++minBits;
  unsigned maxBits = kMaxCodeBits;
  while (count[maxBits] == 0) --maxBits;
  unsigned tableBits = defaultTableBits;
  if (tableBits < minBits) tableBits = minBits;
  if (tableBits > maxBits) tableBits = maxBits;
  const std::uint32_t firstLevelSize = 1u << tableBits;
  if (storage.size() < firstLevelSize) return -6;
  // The careful width, adjusted as the table's own; its lookahead is kept only where it differs.
  const bool careful = !carefulStorage.empty() && carefulDefaultBits != defaultTableBits;
  const unsigned carefulBits = careful ? std::clamp(carefulDefaultBits, minBits, maxBits) : tableBits;
  if (careful) {
    if (carefulStorage.size() < (1u << carefulBits)) return -6;
    std::fill_n(carefulStorage.begin(), 1u << carefulBits, std::uint8_t{0});
  }
  std::uint32_t carefulPrefix = ~0u;

  // Symbols in canonical order: by code length, then by symbol.
  std::array<unsigned, kMaxCodeBits + 2> offset{};
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    offset[bits + 1] = offset[bits] + count[bits];
  }
  std::array<std::uint16_t, kNumLitLenSymbols> sorted{};
  for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) sorted[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  }

  std::array<unsigned, kMaxCodeBits + 1> remaining = count;  // codes of each length not yet entered
  std::uint32_t code = 0;        // the next canonical code, most significant bit first
  unsigned codeBits = minBits;
  std::uint32_t next = firstLevelSize;  // where the next second-level table goes
  std::uint32_t prefix = ~0u;    // first-level index of the current second-level table
  std::uint32_t subStart = 0;
  unsigned subBits = 0;
  for (unsigned i = 0; i < used; ++i) {
    const unsigned symbol = sorted[i];
    const unsigned bits = lengths[symbol];
    code <<= bits - codeBits;
    codeBits = bits;
    const std::uint32_t reversed = ReverseBits(code, bits);
    if (careful && bits > carefulBits && (reversed & ((1u << carefulBits) - 1)) != carefulPrefix) {
      // The second-level width that a first level of carefulBits gives this prefix: wide enough
      // for the codes still to come under it, as below.
      carefulPrefix = reversed & ((1u << carefulBits) - 1);
      unsigned width = bits - carefulBits;
      std::int32_t space = 1 << width;
      for (;;) {
        space -= static_cast<std::int32_t>(remaining[carefulBits + width]);
        if (space <= 0 || carefulBits + width >= maxBits) break;
        ++width;
        space <<= 1;
      }
      carefulStorage[carefulPrefix] = static_cast<std::uint8_t>(carefulBits + width);
    }
    if (bits <= tableBits) {
      const std::uint32_t entry = WithCodeBits(symbolEntries[symbol], bits);
      for (std::uint32_t index = reversed; index < firstLevelSize; index += 1u << bits) {
        storage[index] = entry;
      }
    } else {
      const std::uint32_t low = reversed & (firstLevelSize - 1);
      if (low != prefix) {
        // A new second-level table: wide enough for the codes still to come under this prefix.
        subBits = bits - tableBits;
        std::int32_t space = 1 << subBits;
        for (;;) {
          space -= static_cast<std::int32_t>(remaining[tableBits + subBits]);
          if (space <= 0 || tableBits + subBits >= maxBits) break;
          ++subBits;
          space <<= 1;
        }
        if (storage.size() < next + (1u << subBits)) return -6;
        storage[low] = kEntryLink | (subBits << 24) | (next << 8) | tableBits;
        prefix = low;
        subStart = next;
        next += 1u << subBits;
      }
      const unsigned extraCodeBits = bits - tableBits;
      const std::uint32_t entry = WithCodeBits(symbolEntries[symbol], extraCodeBits);
      for (std::uint32_t index = reversed >> tableBits; index < (1u << subBits); index += 1u << extraCodeBits) {
        storage[subStart + index] = entry;
      }
    }
    --remaining[bits];
    ++code;
  }
  table = {storage.data(), tableBits, carefulBits, careful ? carefulStorage.data() : nullptr};
  return 0;
}

}  // namespace inflate
