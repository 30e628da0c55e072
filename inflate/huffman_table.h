// Decoding tables for the three Huffman codes of a dynamic block, and the rule that every code
// must be complete.
//
// A table is looked up with the next `tableBits` bits of the bit buffer (least significant bit
// first, so codes are stored bit-reversed). Codes longer than the first level continue in
// second-level tables placed after the first level in the same storage. One 32-bit entry:
//
//   bit  31      literal (literal/length code only)
//   bit  30      end of block
//   bit  29      link to a second-level table
//   bit  28      invalid: no symbol has this code (only in an empty code)
//   bits 27..24  codeword bits; for a link, the index width of the second-level table
//   bits 23..8   value: the literal byte, the base length or distance, the code-length symbol,
//                or for a link the index of the second-level table's first entry
//   bits  7..0   bits to drop for the whole symbol: codeword bits plus extra bits; for a link,
//                the first-level width, dropped before the second-level lookup
//
// An entry with none of the four flags is a length (literal/length code), a distance or a
// code-length symbol. Second-level entries count only the codeword bits beyond the first level.
// This file knows nothing of the bit buffer; the block decoder reads the entries.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace inflate {

inline constexpr std::uint32_t kEntryLiteral = 1u << 31;
inline constexpr std::uint32_t kEntryEndOfBlock = 1u << 30;
inline constexpr std::uint32_t kEntryLink = 1u << 29;
inline constexpr std::uint32_t kEntryInvalid = 1u << 28;
inline constexpr std::uint32_t kEntryFlags = kEntryLiteral | kEntryEndOfBlock | kEntryLink | kEntryInvalid;

constexpr unsigned EntryDropBits(std::uint32_t entry) { return entry & 0xFF; }
constexpr unsigned EntryCodeBits(std::uint32_t entry) { return (entry >> 24) & 0xF; }
constexpr unsigned EntryValue(std::uint32_t entry) { return (entry >> 8) & 0xFFFF; }

inline constexpr unsigned kMaxCodeBits = 15;
inline constexpr unsigned kNumLitLenSymbols = 286;  // HLIT is at most 286
inline constexpr unsigned kNumDistSymbols = 30;     // HDIST is at most 30
inline constexpr unsigned kNumCodeLengthSymbols = 19;

// First-level widths before adjustment to the shortest and longest code. Wide enough that nearly
// every symbol of real streams is found at the first level by the fast loop.
inline constexpr unsigned kLitLenTableBits = 11;
inline constexpr unsigned kDistTableBits = 8;
inline constexpr unsigned kCodeLengthTableBits = 7;

// The widths whose lookahead the careful loop keeps (see HuffmanTable::carefulBits): how far ahead
// a symbol's decoding looks decides when a chunk is read, which callers see.
inline constexpr unsigned kLitLenCarefulBits = 9;
inline constexpr unsigned kDistCarefulBits = 6;

// The most entries that a complete code of each kind needs with these widths, second-level
// tables included (the figures of the exhaustive count over every complete code of at most 15
// bits: 288 symbols with an 11-bit first level, 32 symbols with an 8-bit first level, which
// bound the 286 and 30 symbols of our codes).
inline constexpr std::size_t kLitLenTableSize = 2342;
inline constexpr std::size_t kDistTableSize = 402;
inline constexpr std::size_t kCodeLengthTableSize = 1u << kCodeLengthTableBits;
inline constexpr std::size_t kLitLenCarefulSize = 1u << kLitLenCarefulBits;
inline constexpr std::size_t kDistCarefulSize = 1u << kDistCarefulBits;

// The entry of each symbol before its codeword bits are added: flags, value and extra bits.
struct SymbolEntries {
  std::array<std::uint32_t, kNumLitLenSymbols> litLen;
  std::array<std::uint32_t, kNumDistSymbols> dist;
  std::array<std::uint32_t, kNumCodeLengthSymbols> codeLength;
};
const SymbolEntries& StandardSymbolEntries();

struct HuffmanTable {
  const std::uint32_t* entries = nullptr;
  unsigned tableBits = 0;
  // The lookahead of a table of the careful width: `carefulBits` bits first (the careful width
  // adjusted to the shortest and longest code as `tableBits` is), then, where the code under
  // those bits is longer, carefulNeed[those bits] bits in all (the width of the second-level
  // table that such a first level gives that prefix, plus carefulBits); 0 where it is not.
  // No carefulNeed: the careful width is the table's own.
  unsigned carefulBits = 0;
  const std::uint8_t* carefulNeed = nullptr;
};

// Builds the table of the code with these lengths (0 = symbol unused, else 1 to 15) into `storage`.
// Returns 0, or -5 for an over-subscribed code, -4 for an incomplete one (a single code of length 1
// included); a code whose lengths are all zero is empty and gives a table of invalid entries.
// `symbolEntries` holds one entry per length. With `carefulStorage` (2^carefulDefaultBits bytes),
// the lookahead of the careful width goes there. -6 if `storage` is too small (never for the sizes
// above).
std::int16_t BuildHuffmanTable(std::span<const std::uint8_t> lengths, std::span<const std::uint32_t> symbolEntries,
                               unsigned defaultTableBits, std::span<std::uint32_t> storage, HuffmanTable& table,
                               unsigned carefulDefaultBits = 0, std::span<std::uint8_t> carefulStorage = {});

}  // namespace inflate
