// The reference decoder: the engine's decoder as it was before its decoding tables were laid out
// for speed, in a namespace of its own. Only decoder_differential_test.cpp uses it.
//
// The block decoder: block headers, stored blocks, the dynamic block header and its code lengths,
// and the decoding of Huffman-coded symbols into the window.
//
// Huffman data is decoded by two loops that share the engine's bit buffer and window:
//
// - The fast loop runs while at least 32 bytes of the current input chunk remain and the write
//   position is far enough below 65,274 that no flush can fall due within one step. It refills
//   the 64-bit bit buffer with one unaligned load (56 bits or more after it), enough for up to
//   three literals, or for a length and its extra bits; a distance gets a refill of its own.
//   Matches whose source lies below the write position are copied a word at a time; the few
//   bytes written past a match's end lie where later output lands before anything reads them.
// - The careful loop decodes one symbol at a time, taking bytes one by one through the engine
//   (which reads a new chunk exactly when a bit of it is needed, and feeds zeros after the end),
//   and copies matches piece by piece with the keep-history flush after each literal and each
//   piece. It runs at the end of each chunk, near each flush and after a stored block.
//
// Both loops give the same output and flush at the same points; the fast loop is only an
// unrolling of the careful one under conditions where none of its checks can fire.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "inflate/reference/decompress_engine.h"
#include "inflate/reference/huffman_table.h"
#include "inflate/status.h"

namespace inflate::reference {

namespace {

// ============================================================================
// Dynamic block header
// ============================================================================

constexpr std::array<std::uint8_t, kNumCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct BlockTables {
  HuffmanTable litLen;
  HuffmanTable dist;
};

std::uint64_t LowMask(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }

std::int16_t ReadDynamicHeader(DecompressEngine& e, BlockTables& tables) {
  if (!e.NeedBits(14)) return e.error;
  const unsigned hlit = e.PeekBits(5) + 257;
  const unsigned hdist = ((e.PeekBits(10) >> 5) & 31) + 1;
  const unsigned hclen = (e.PeekBits(14) >> 10) + 4;
  e.DropBits(14);
  if (hlit > kNumLitLenSymbols || hdist > kNumDistSymbols) return kBadCodeLengths;

  std::array<std::uint8_t, kNumCodeLengthSymbols> codeLengthLengths{};
  for (unsigned i = 0; i < hclen; ++i) {
    if (!e.NeedBits(3)) return e.error;
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(e.PeekBits(3));
    e.DropBits(3);
  }

  if (!e.tables) {
    e.tables.reset(new (std::nothrow) DecodeTables);
    if (!e.tables) return kNoTableMemory;
  }
  const SymbolEntries& symbols = StandardSymbolEntries();
  HuffmanTable codeLengthTable;
  std::int16_t status = BuildHuffmanTable(codeLengthLengths, symbols.codeLength, kCodeLengthTableBits,
                                          e.tables->codeLength, codeLengthTable);
  if (status != kOk) return status;

  // The literal/length and distance code lengths, decoded as one sequence.
  std::array<std::uint8_t, kNumLitLenSymbols + kNumDistSymbols> lengths{};
  const unsigned total = hlit + hdist;
  unsigned previous = 0;  // a 16 at the very start repeats a length of 0
  for (unsigned i = 0; i < total;) {
    if (!e.NeedBits(codeLengthTable.tableBits)) return e.error;
    const std::uint32_t entry = codeLengthTable.entries[e.PeekBits(codeLengthTable.tableBits)];
    if (entry & kEntryInvalid) return kInvalidCode;
    e.DropBits(EntryDropBits(entry));
    const unsigned symbol = EntryValue(entry);
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      previous = symbol;
      continue;
    }
    // 16: repeat the previous length 3 to 6 times; 17: 3 to 10 zeros; 18: 11 to 138 zeros.
    const unsigned extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
    const unsigned base = symbol == 18 ? 11 : 3;
    if (!e.NeedBits(extraBits)) return e.error;
    const unsigned repeat = base + e.PeekBits(extraBits);
    e.DropBits(extraBits);
    const unsigned value = symbol == 16 ? previous : 0;
    if (symbol != 16) previous = 0;
    if (repeat > total - i) return kBadCodeLengths;
    std::fill_n(lengths.begin() + i, repeat, static_cast<std::uint8_t>(value));
    i += repeat;
  }

  status = BuildHuffmanTable(std::span(lengths).first(hlit), symbols.litLen, kLitLenTableBits, e.tables->litLen,
                             tables.litLen);
  if (status != kOk) return status;
  return BuildHuffmanTable(std::span(lengths).subspan(hlit, hdist), symbols.dist, kDistTableBits, e.tables->dist,
                           tables.dist);
}

// ============================================================================
// Careful decoding: one symbol at a time, every check made
// ============================================================================

// Decodes one symbol of `table` and its extra bits. On success `entry` is the symbol's entry and
// `value` its value with the extra bits added (the base plus the extra bits for a length or a
// distance, the byte for a literal).
std::int16_t DecodeCarefully(DecompressEngine& e, const HuffmanTable& table, std::uint32_t& entry,
                             std::uint32_t& value) {
  if (!e.NeedBits(table.tableBits)) return e.error;
  entry = table.entries[e.PeekBits(table.tableBits)];
  if (entry & kEntryLink) {
    e.DropBits(EntryDropBits(entry));
    const unsigned subBits = EntryCodeBits(entry);
    if (!e.NeedBits(subBits)) return e.error;
    entry = table.entries[EntryValue(entry) + e.PeekBits(subBits)];
  }
  if (entry & kEntryInvalid) return kInvalidCode;
  const unsigned drop = EntryDropBits(entry);
  if (!e.NeedBits(drop)) return e.error;
  value = EntryValue(entry) + (e.PeekBits(drop) >> EntryCodeBits(entry));
  e.DropBits(drop);
  return kOk;
}

// The match copy of the format: pieces that stop at the window's end on either side, bytes copied
// one at a time from the source upward, and the keep-history flush after each piece; a flush moves
// the source down with the data it moves.
std::int16_t CopyMatchCarefully(DecompressEngine& e, std::uint32_t length, std::uint32_t distance) {
  std::uint8_t* const window = e.window;
  std::uint32_t p = e.writePos;
  std::uint32_t d = (p - distance) & (kBufferSize - 1);
  while (length > 0) {
    const std::uint32_t piece = std::min(length, kBufferSize - std::max(d, p));
    for (std::uint32_t i = 0; i < piece; ++i) {
      window[p + i] = window[d + i];
    }
    p += piece;
    d = (d + piece) & (kBufferSize - 1);
    length -= piece;
    e.writePos = p;
    if (p >= kKeepHistoryAt) {
      const std::uint32_t flushed = p - kHistorySize;
      if (!e.KeepHistoryFlush()) return e.error;
      d = (d - flushed) & (kBufferSize - 1);
      p = e.writePos;
    }
  }
  return kOk;
}

std::int16_t DecodeSymbolCarefully(DecompressEngine& e, const BlockTables& tables, bool& endOfBlock) {
  // Set only when DecodeCarefully returns kOk; initialised because an optimised GCC 12 cannot see
  // that a failed NeedBits always leaves a nonzero error, and warns (-Wmaybe-uninitialized).
  std::uint32_t entry = 0;
  std::uint32_t value = 0;
  std::int16_t status = DecodeCarefully(e, tables.litLen, entry, value);
  if (status != kOk) return status;
  if (entry & kEntryLiteral) {
    e.window[e.writePos++] = static_cast<std::uint8_t>(value);
    if (e.writePos >= kKeepHistoryAt && !e.KeepHistoryFlush()) return e.error;
    return kOk;
  }
  if (entry & kEntryEndOfBlock) {
    endOfBlock = true;
    return kOk;
  }
  const std::uint32_t length = value;
  status = DecodeCarefully(e, tables.dist, entry, value);
  if (status != kOk) return status;
  return CopyMatchCarefully(e, length, value);
}

// ============================================================================
// Fast decoding
// ============================================================================

// The fast loop's bit count may carry borrows in its high bits (it is decreased by whole entries,
// whose low byte is the bits to drop); only its low byte counts, and it never exceeds 63.
//
// Per step: at most two refills of at most 7 bytes each after the loop's check, each loading 8
// bytes; and at most three literals or two literals and a match of 258 bytes, plus up to 39 bytes
// that the word-wise copy writes past a match.
constexpr std::uint32_t kFastInputMargin = 32;
constexpr std::uint32_t kFastWriteLimit = kKeepHistoryAt - 261;
static_assert(kFastWriteLimit + 260 + 40 <= kBufferSize);

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Copies a match whose source lies wholly below `dst` in the window, in words; it may write up to
// 39 bytes past the match's end.
inline void CopyMatchFast(std::uint8_t* dst, std::uint32_t length, std::uint32_t distance) {
  const std::uint8_t* src = dst - distance;
  std::uint8_t* const end = dst + length;
  if (distance >= 8) {
    // Each word read lies wholly in bytes written before it. Most matches are short: five words
    // without a test first.
    Store64(dst, Load64(src));
    Store64(dst + 8, Load64(src + 8));
    Store64(dst + 16, Load64(src + 16));
    Store64(dst + 24, Load64(src + 24));
    Store64(dst + 32, Load64(src + 32));
    dst += 40;
    src += 40;
    while (dst < end) {
      Store64(dst, Load64(src));
      dst += 8;
      src += 8;
    }
  } else if (distance == 1) {
    const std::uint64_t pattern = 0x0101010101010101ull * *src;
    do {
      Store64(dst, pattern);
      Store64(dst + 8, pattern);
      dst += 16;
    } while (dst < end);
  } else {
    // Distances 2 to 7: each word written holds `distance` right bytes at its start, which the
    // next word, `distance` bytes further on, reads back.
    do {
      Store64(dst, Load64(src));
      dst += distance;
      src += distance;
    } while (dst < end);
  }
}

// Decodes symbols while the fast conditions hold. Returns kOk with endOfBlock set at the block's
// end, kOk without it when the careful loop must take the next symbol, or a failure status.
//
// Each entry's bits are dropped as soon as it is looked up, before its kind is known (its low
// byte says how many for every kind); the bits before the drop are kept for the extra bits. The
// next literal/length entry is looked up before a match is copied, so that the lookup overlaps
// the copy.
std::int16_t DecodeFast(DecompressEngine& e, const BlockTables& tables, bool& endOfBlock) {
  if (e.inEnd < kFastInputMargin || e.inPos > e.inEnd - kFastInputMargin || e.writePos > kFastWriteLimit) {
    return kOk;
  }
  const std::uint8_t* const in = e.input;
  const std::uint32_t inLimit = e.inEnd - kFastInputMargin;
  std::uint32_t inPos = e.inPos;
  std::uint64_t bitBuffer = e.bitBuffer;
  std::uint32_t bitCount = e.bitCount;
  std::uint8_t* const window = e.window;
  std::uint8_t* out = window + e.writePos;
  std::uint8_t* const outLimit = window + kFastWriteLimit;
  const std::uint32_t* const litLen = tables.litLen.entries;
  const std::uint64_t litLenMask = LowMask(tables.litLen.tableBits);
  const std::uint32_t* const dist = tables.dist.entries;
  const std::uint64_t distMask = LowMask(tables.dist.tableBits);
  std::int16_t status = kOk;

  auto refill = [&] {
    bitBuffer |= Load64(in + inPos) << (bitCount & 63);
    inPos += 7 - ((bitCount >> 3) & 7);
    bitCount |= 56;
  };
  auto consume = [&](std::uint32_t entry) {
    bitBuffer >>= entry & 63;
    bitCount -= entry;
  };
  auto extra = [](std::uint64_t saved, std::uint32_t entry) {
    return static_cast<std::uint32_t>((saved & LowMask(EntryDropBits(entry))) >> EntryCodeBits(entry));
  };

  refill();
  std::uint32_t entry = litLen[bitBuffer & litLenMask];
  do {
    std::uint64_t saved = bitBuffer;
    consume(entry);
    if (entry & kEntryLiteral) {
      // First-level literals take at most 9 bits, so after a refill (56 bits) three of them and
      // the lookup of a fourth entry fit.
      *out++ = static_cast<std::uint8_t>(EntryValue(entry));
      entry = litLen[bitBuffer & litLenMask];
      saved = bitBuffer;
      consume(entry);
      if (entry & kEntryLiteral) {
        *out++ = static_cast<std::uint8_t>(EntryValue(entry));
        entry = litLen[bitBuffer & litLenMask];
        saved = bitBuffer;
        consume(entry);
        if (entry & kEntryLiteral) {
          *out++ = static_cast<std::uint8_t>(EntryValue(entry));
          entry = litLen[bitBuffer & litLenMask];
          refill();
          continue;
        }
      }
    }
    if (entry & (kEntryLink | kEntryEndOfBlock | kEntryInvalid)) {
      if (entry & kEntryLink) {
        // A code longer than the first level: at most 15 bits in all with its first level.
        entry = litLen[EntryValue(entry) + (bitBuffer & LowMask(EntryCodeBits(entry)))];
        saved = bitBuffer;
        consume(entry);
        if (entry & kEntryLiteral) {
          *out++ = static_cast<std::uint8_t>(EntryValue(entry));
          entry = litLen[bitBuffer & litLenMask];  // 18 or more bits are left
          refill();
          continue;
        }
      }
      if (entry & (kEntryEndOfBlock | kEntryInvalid)) {
        if (entry & kEntryInvalid) {
          status = kInvalidCode;
        } else {
          endOfBlock = true;
        }
        break;
      }
    }
    // A length: its extra bits are in the bits before the drop.
    // The distance's first-level lookup needs at most 6 of the 18 or more bits left; the refill
    // after it leaves the bits it looked at as they are.
    const std::uint32_t length = EntryValue(entry) + extra(saved, entry);
    entry = dist[bitBuffer & distMask];
    refill();
    saved = bitBuffer;
    consume(entry);
    if (entry & (kEntryLink | kEntryInvalid)) {
      if (entry & kEntryInvalid) {
        status = kInvalidCode;
        break;
      }
      entry = dist[EntryValue(entry) + (bitBuffer & LowMask(EntryCodeBits(entry)))];
      saved = bitBuffer;
      consume(entry);
    }
    const std::uint32_t distance = EntryValue(entry) + extra(saved, entry);
    entry = litLen[bitBuffer & litLenMask];  // 28 or more bits are left
    refill();
    if (distance <= static_cast<std::uint32_t>(out - window)) {
      CopyMatchFast(out, length, distance);
      out += length;
    } else {
      // The source wraps round the window's end (history kept by a full flush).
      e.writePos = static_cast<std::uint32_t>(out - window);
      status = CopyMatchCarefully(e, length, distance);
      out = window + e.writePos;
      if (status != kOk) break;
    }
  } while (inPos <= inLimit && out <= outLimit);

  // On leaving, the entry looked up last is forgotten: its bits are still in the buffer.
  e.inPos = inPos;
  e.bitBuffer = bitBuffer;
  e.bitCount = bitCount & 0xFF;
  e.writePos = static_cast<std::uint32_t>(out - window);
  return status;
}

std::int16_t DecodeHuffmanBlock(DecompressEngine& e, const BlockTables& tables) {
  for (;;) {
    bool endOfBlock = false;
    std::int16_t status = DecodeFast(e, tables, endOfBlock);
    if (status != kOk || endOfBlock) return status;
    status = DecodeSymbolCarefully(e, tables, endOfBlock);
    if (status != kOk || endOfBlock) return status;
  }
}

// ============================================================================
// Stored blocks
// ============================================================================

bool PutStoredByte(DecompressEngine& e, std::uint32_t byte) {
  e.window[e.writePos++] = static_cast<std::uint8_t>(byte);
  return e.writePos < kBufferSize || e.FullFlush();
}

std::int16_t DecodeStoredBlock(DecompressEngine& e) {
  // Skip the rest of the current 16-bit unit. Chunks hold whole units, so the unit boundary is
  // where the count of bytes taken so far is even.
  const unsigned skip = (e.bitCount + 8 * e.FetchedOddByte()) & 15;
  if (!e.NeedBits(skip)) return e.error;
  e.DropBits(skip);
  if (!e.NeedBits(32)) return e.error;
  std::uint32_t length = e.PeekBits(16);
  const std::uint32_t complement = e.PeekBits(32) >> 16;
  e.DropBits(32);
  if (complement != (~length & 0xFFFF)) return kBadStoredLength;
  const bool odd = (length & 1) != 0;

  // Bytes already in the bit buffer first (the buffer is on a byte boundary here).
  for (; length > 0 && e.bitCount >= 8; --length) {
    const std::uint32_t byte = e.PeekBits(8);
    e.DropBits(8);
    if (!PutStoredByte(e, byte)) return e.error;
  }
  if (e.bitCount == 0) e.bitBuffer = 0;  // it may hold copies of the bytes now taken directly
  while (length > 0) {
    if (e.inPos < e.inEnd) {
      const std::uint32_t run = std::min({length, e.inEnd - e.inPos, kBufferSize - e.writePos});
      std::memcpy(e.window + e.writePos, e.input + e.inPos, run);
      e.inPos += run;
      e.writePos += run;
      length -= run;
      if (e.writePos == kBufferSize && !e.FullFlush()) return e.error;
    } else {
      std::uint32_t byte;
      if (!e.FetchByte(byte) || !PutStoredByte(e, byte)) return e.error;
      --length;
    }
  }
  if (odd) {
    if (!e.NeedBits(8)) return e.error;
    e.DropBits(8);
  }
  return kOk;
}

}  // namespace

// ============================================================================
// Main decoding routine
// ============================================================================

std::int16_t DecodeStream(DecompressEngine& e) {
  for (;;) {
    if (!e.NeedBits(3)) return e.error;
    const bool final = (e.PeekBits(1)) != 0;
    const unsigned type = e.PeekBits(3) >> 1;
    e.DropBits(3);
    std::int16_t status;
    if (type == 0) {
      status = DecodeStoredBlock(e);
    } else if (type == 2) {
      BlockTables tables;
      status = ReadDynamicHeader(e, tables);
      if (status == kOk) status = DecodeHuffmanBlock(e, tables);
    } else {
      status = kBadBlockType;
    }
    if (status != kOk || final) return status;
  }
}

}  // namespace inflate::reference
