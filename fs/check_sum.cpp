// CRC-32: the standard table, slicing over tables derived from it, and a carry-less multiply path.
//
// Every routine here computes the same function of (register, bytes); they differ only in speed.
// The byte-at-a-time routine over the standard 256-entry table is the definition. Slicing by eight
// over four braided words is the portable path. On x86 processors with PCLMULQDQ the bulk of a
// block is folded with carry-less multiplications and only the last partial chunk goes through the
// tables; the choice is made once, at the first call, from what the processor reports.
#include "fs/check_sum.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace fs {

namespace {

// ---------------------------------------------------------------------------------------------
// Tables
//
// Bit order is reflected throughout: in a 32-bit register, bit 31 holds the coefficient of x^0 and
// bit 0 that of x^31, and the first bit of a message byte is its least significant one.
//
// kSliceTables[0] is the standard table: kSliceTables[0][b] is the register after the byte b fed
// into a zero register. kSliceTables[k][b] is the same byte followed by k zero bytes, so that the
// eight bytes of a word (the register XORed into the first four) are looked up independently and
// their entries combined with XOR: slicing by eight.
//
// One word at a time, each word waits for the register left by the previous one. Braiding breaks
// that chain: four registers take turns over consecutive words, each braid's register skipping the
// three words of the others, so kBraidTables[k][b] is byte b followed by k + 24 zero bytes. The
// last round feeds the four words in order with each braid's register joined to its own word,
// which merges the braids back into one register.
// ---------------------------------------------------------------------------------------------

constexpr std::uint32_t kPolynomial = 0xEDB88320;  // x^32 + x^26 + ... + 1, reflected, x^32 implied
constexpr int kBraids = 4;
constexpr std::size_t kBraidRound = 8 * kBraids;  // bytes

using Table = std::array<std::uint32_t, 256>;
// Entries hold 32-bit registers in 64 bits: XORed into the next word they then need no widening,
// which measured some 5% faster on the braided loop.
using WordTables = std::array<std::array<std::uint64_t, 256>, 8>;

constexpr std::uint32_t MultiplyByX(std::uint32_t value) {
  return (value >> 1) ^ ((value & 1) != 0 ? kPolynomial : 0);
}

constexpr Table MakeStandardTable() {
  Table table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit) {
      value = MultiplyByX(value);
    }
    table[byte] = value;
  }
  return table;
}

constexpr Table kStandardTable = MakeStandardTable();

static_assert(kStandardTable[1] == 0x77073096 && kStandardTable[255] == 0x2D02EF8D,
              "the standard table for the reflected polynomial 0xEDB88320");

// Tables for the bytes of a word, the last byte followed by `zeros` zero bytes.
constexpr WordTables MakeWordTables(int zeros) {
  WordTables tables{};
  for (int k = 0; k < 8; ++k) {
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t value = kStandardTable[byte];
      for (int zero = 0; zero < zeros + k; ++zero) {
        value = (value >> 8) ^ kStandardTable[value & 0xFF];
      }
      tables[k][byte] = value;
    }
  }
  return tables;
}

constexpr WordTables kSliceTables = MakeWordTables(0);
constexpr WordTables kBraidTables = MakeWordTables(8 * (kBraids - 1));

std::uint64_t LoadLittle64(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    value = __builtin_bswap64(value);
  }
  return value;
}

// The register after the eight bytes of `word` (little-endian, register already joined to it).
[[gnu::always_inline]] inline std::uint64_t FeedWord(const WordTables& t, std::uint64_t word) {
  return t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
         t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
         t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
}

std::uint32_t UpdateBytewise(std::uint32_t reg, const std::uint8_t* p, std::size_t n) {
  for (; n > 0; --n) {
    reg = (reg >> 8) ^ kStandardTable[(reg ^ *p++) & 0xFF];
  }
  return reg;
}

std::uint32_t UpdateSliced(std::uint32_t reg, const std::uint8_t* p, std::size_t n) {
  if (n >= 2 * kBraidRound) {
    static_assert(kBraids == 4, "the rounds below are written out for four braids");
    std::uint64_t braid0 = reg;
    std::uint64_t braid1 = 0;
    std::uint64_t braid2 = 0;
    std::uint64_t braid3 = 0;
    const std::size_t rounds = n / kBraidRound;
    for (std::size_t round = 1; round < rounds; ++round, p += kBraidRound) {
      const std::uint64_t word0 = LoadLittle64(p) ^ braid0;
      const std::uint64_t word1 = LoadLittle64(p + 8) ^ braid1;
      const std::uint64_t word2 = LoadLittle64(p + 16) ^ braid2;
      const std::uint64_t word3 = LoadLittle64(p + 24) ^ braid3;
      braid0 = FeedWord(kBraidTables, word0);
      braid1 = FeedWord(kBraidTables, word1);
      braid2 = FeedWord(kBraidTables, word2);
      braid3 = FeedWord(kBraidTables, word3);
    }
    reg = static_cast<std::uint32_t>(FeedWord(kSliceTables, LoadLittle64(p) ^ braid0));
    reg = static_cast<std::uint32_t>(FeedWord(kSliceTables, LoadLittle64(p + 8) ^ braid1 ^ reg));
    reg = static_cast<std::uint32_t>(FeedWord(kSliceTables, LoadLittle64(p + 16) ^ braid2 ^ reg));
    reg = static_cast<std::uint32_t>(FeedWord(kSliceTables, LoadLittle64(p + 24) ^ braid3 ^ reg));
    p += kBraidRound;
    n -= rounds * kBraidRound;
  }
  for (; n >= 8; n -= 8, p += 8) {
    reg = static_cast<std::uint32_t>(FeedWord(kSliceTables, LoadLittle64(p) ^ reg));
  }
  return UpdateBytewise(reg, p, n);
}

// ---------------------------------------------------------------------------------------------
// Carry-less multiplication
//
// The register after a message M (with the starting register XORed into its first four bytes) is
// M(x) * x^32 mod P(x), so any polynomial congruent to M modulo P will do in its place. The block
// is read as 16-byte chunks; loaded little-endian into a 128-bit lane, bit k of a chunk is the
// coefficient of x^(127 - k) within the chunk. A chunk X that is followed by D more bits of
// message contributes X(x) * x^D; "folding" replaces it by a 128-bit polynomial congruent to
// X(x) * x^D mod P and XORs that into the chunk D bits further on.
//
// With X = Xlo * x^64 + Xhi (Xlo the low 64 bits of the lane, the earlier ones), two 64x64-bit
// carry-less products do it: Xlo * (x^(D+64) mod P) + Xhi * (x^D mod P). In reflected bit order
// a product comes out multiplied by x once more (the 127-bit result sits one place off in the
// 128-bit lane), so the constants are x^(D+63) mod P and x^(D-1) mod P. Each is a 32-bit
// polynomial placed in the upper half of its 64-bit operand, where bit 63 - i holds x^i; the
// product then has degree below 96 and fits the lane.
//
// Eight lanes run side by side over 128 bytes at a time (folding by 1024 bits), are then folded
// into one by halving (the first four onto the last four, and so on, which keeps the chain short
// for blocks of a few kilobytes), and the remaining whole chunks follow one by one (by 128 bits).
// The last lane is turned back into a register by the tables: its 16 bytes fed into a zero
// register give X(x) * x^32 mod P, the register after everything folded so far. Bytes after the
// last whole chunk go through the tables too.
// ---------------------------------------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)

// x^n mod P(x), reflected.
constexpr std::uint32_t XPowerModP(unsigned n) {
  std::uint32_t value = 0x80000000;  // x^0
  for (; n > 0; --n) {
    value = MultiplyByX(value);
  }
  return value;
}

struct FoldConstants {
  std::uint64_t low;   // for the earlier 64 bits of a lane
  std::uint64_t high;  // for the later 64 bits
};

constexpr FoldConstants FoldAcross(unsigned bits) {
  return {static_cast<std::uint64_t>(XPowerModP(bits + 63)) << 32,
          static_cast<std::uint64_t>(XPowerModP(bits - 1)) << 32};
}

constexpr int kLanes = 8;
constexpr FoldConstants kFoldLanes = FoldAcross(kLanes * 128);
constexpr FoldConstants kFoldFourChunks = FoldAcross(4 * 128);
constexpr FoldConstants kFoldTwoChunks = FoldAcross(2 * 128);
constexpr FoldConstants kFoldChunk = FoldAcross(128);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Constants(FoldConstants k) {
  return _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// X folded across the constants' distance, plus the chunk found there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i there) {
  const __m128i early = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i late = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(early, late), there);
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t UpdateCarrylessX86(std::uint32_t reg,
                                                                          const std::uint8_t* p,
                                                                          std::size_t n) {
  if (n < kLanes * 16) {
    return UpdateSliced(reg, p, n);
  }
  __m128i lane[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    lane[i] = Load(p + 16 * i);
  }
  lane[0] = _mm_xor_si128(lane[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
  p += kLanes * 16;
  n -= kLanes * 16;

  const __m128i foldLanes = Constants(kFoldLanes);
  for (; n >= kLanes * 16; n -= kLanes * 16, p += kLanes * 16) {
    for (int i = 0; i < kLanes; ++i) {
      lane[i] = Fold(lane[i], foldLanes, Load(p + 16 * i));
    }
  }

  // Halve the lanes until one is left, each half folded onto the other in parallel.
  static_assert(kLanes == 8, "the halving below is written out for eight lanes");
  const __m128i fold4 = Constants(kFoldFourChunks);
  for (int i = 0; i < 4; ++i) {
    lane[i + 4] = Fold(lane[i], fold4, lane[i + 4]);
  }
  const __m128i fold2 = Constants(kFoldTwoChunks);
  lane[6] = Fold(lane[4], fold2, lane[6]);
  lane[7] = Fold(lane[5], fold2, lane[7]);
  const __m128i foldChunk = Constants(kFoldChunk);
  __m128i x = Fold(lane[6], foldChunk, lane[7]);
  for (; n >= 16; n -= 16, p += 16) {
    x = Fold(x, foldChunk, Load(p));
  }

  alignas(16) std::uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return UpdateSliced(UpdateSliced(0, last, sizeof last), p, n);
}

#endif

using UpdateRoutine = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

UpdateRoutine ChooseRoutine() {
#if defined(__x86_64__) || defined(__i386__)
  if (Crc32HasCarrylessMultiply()) {
    return UpdateCarrylessX86;
  }
#endif
  return UpdateSliced;
}

// The two program-wide registers. Constant-initialised, so they are usable from any static
// initialiser; tests reset them through CheckSumBlock(nullptr, 0).
constinit CheckSum updateCheckSum;
constinit CheckSum patchCheckSum;

}  // namespace

std::uint32_t CheckSum::CheckSumBlock(const void* buffer, std::uint32_t count) {
  if (buffer == nullptr) {
    register_ = 0xFFFFFFFF;
    return 0;
  }
  register_ = Crc32Update(register_, {static_cast<const std::uint8_t*>(buffer), count});
  return register_ ^ 0xFFFFFFFF;
}

CheckSum& UpdateCheckSum() { return updateCheckSum; }
CheckSum& PatchCheckSum() { return patchCheckSum; }

std::uint32_t Crc32(std::span<const std::uint8_t> data) {
  return Crc32Update(0xFFFFFFFF, data) ^ 0xFFFFFFFF;
}

std::uint32_t Crc32Update(std::uint32_t reg, std::span<const std::uint8_t> data) {
  // Not state: which routine this processor runs best, decided once.
  static const UpdateRoutine routine = ChooseRoutine();
  return routine(reg, data.data(), data.size());
}

std::uint32_t Crc32UpdateSliced(std::uint32_t reg, std::span<const std::uint8_t> data) {
  return UpdateSliced(reg, data.data(), data.size());
}

std::uint32_t Crc32UpdateBytewise(std::uint32_t reg, std::span<const std::uint8_t> data) {
  return UpdateBytewise(reg, data.data(), data.size());
}

bool Crc32HasCarrylessMultiply() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

std::uint32_t Crc32UpdateCarryless(std::uint32_t reg, std::span<const std::uint8_t> data) {
#if defined(__x86_64__) || defined(__i386__)
  if (Crc32HasCarrylessMultiply()) {
    return UpdateCarrylessX86(reg, data.data(), data.size());
  }
#endif
  return UpdateSliced(reg, data.data(), data.size());
}

}  // namespace fs
