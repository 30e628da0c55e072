// Dynamic and stored blocks; see block_writer.h.
//
// A dynamic block's three codes are built by package-merge from the block's own frequencies, with
// at least two used symbols each so that every code is complete, as the format demands (a block
// without matches still sends a distance code of two 1-bit codes). Code lengths are sent with the
// usual run-length symbols 16, 17 and 18.
#include "tools/encoder/block_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "tools/encoder/huffman_code.h"
#include "tools/encoder/symbol_codes.h"

namespace tools::encoder {

namespace {

// Plans a dynamic block in full, code lengths and exact bit count included, before a single bit is
// written, then compares that count with the cost of storing the raw bytes from the current stream
// position. The plan is then either written out or dropped in favour of stored blocks. Each of the
// two counts mirrors its writing function step by step, so a change to what one of them writes
// needs the same change in the count, or the choice goes wrong.
constexpr unsigned kMaxStored = 65535;

// The order in which the code-length code's own lengths are sent; lengths that are seldom used
// stand last, so that trailing zeros can be cut off.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

// One symbol of the code-length alphabet with its extra bits.
struct LengthToken {
  std::uint8_t symbol;
  std::uint8_t extra;
};

// Splits the lengths into runs of equal values. Zeros become 18 (11 to 138) or 17 (3 to 10): 150
// zeros give 18 with extra 127, then 18 with extra 1. Another length is sent once and then
// repeated by 16 (3 to 6 times): nine 5s give 5, 16 with extra 3, 5, 5.
std::vector<LengthToken> RunLengthEncode(const std::vector<std::uint8_t>& lengths) {
  std::vector<LengthToken> tokens;
  std::size_t i = 0;
  while (i < lengths.size()) {
    const std::uint8_t length = lengths[i];
    std::size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      while (run >= 11) {
        const std::size_t take = std::min<std::size_t>(run, 138);
        tokens.push_back({18, static_cast<std::uint8_t>(take - 11)});
        run -= take;
      }
      if (run >= 3) {
        tokens.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      tokens.push_back({length, 0});
      // Symbol 16 repeats the previous length, so the first of the run has to be sent as itself.
      --run;
      while (run >= 3) {
        const std::size_t take = std::min<std::size_t>(run, 6);
        tokens.push_back({16, static_cast<std::uint8_t>(take - 3)});
        run -= take;
      }
    }
    // What is left, at most two, is too short for a repeat symbol.
    for (; run > 0; --run) tokens.push_back({length, 0});
  }
  return tokens;
}

unsigned TokenExtraBits(unsigned symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

struct DynamicPlan {
  std::vector<std::uint8_t> litLenLengths;
  std::vector<std::uint8_t> distLengths;
  std::vector<std::uint8_t> codeLengthLengths;
  std::vector<LengthToken> tokens;
  unsigned hlit = 0;
  unsigned hdist = 0;
  unsigned hclen = 0;
  std::uint64_t bits = 0;  // the whole block
};

DynamicPlan PlanDynamic(std::span<const Symbol> symbols) {
  std::array<std::uint32_t, kNumLitLen> litFreq{};
  std::array<std::uint32_t, kNumDist> distFreq{};
  for (const Symbol& s : symbols) {
    if (s.length == 0) {
      ++litFreq[s.value];
    } else {
      ++litFreq[kLengthCodes[s.length].symbol];
      ++distFreq[DistSymbol(s.value)];
    }
  }
  // The end-of-block symbol is sent exactly once; counting it here gives it a code, includes its
  // bits in the total and keeps hlit from falling below 257.
  litFreq[kEndOfBlock] = 1;

  DynamicPlan plan;
  plan.litLenLengths = LimitedCodeLengths(litFreq, 15);
  plan.distLengths = LimitedCodeLengths(distFreq, 15);
  plan.hlit = kNumLitLen;
  while (plan.litLenLengths[plan.hlit - 1] == 0) --plan.hlit;
  plan.hdist = kNumDist;
  while (plan.distLengths[plan.hdist - 1] == 0) --plan.hdist;

  // Both sets of lengths are encoded as one sequence, so a run may cross from the literal/length
  // code into the distance code.
  std::vector<std::uint8_t> all(plan.litLenLengths.begin(), plan.litLenLengths.begin() + plan.hlit);
  all.insert(all.end(), plan.distLengths.begin(), plan.distLengths.begin() + plan.hdist);
  plan.tokens = RunLengthEncode(all);
  std::array<std::uint32_t, 19> tokenFreq{};
  for (const LengthToken& t : plan.tokens) ++tokenFreq[t.symbol];
  // The limit is 7 because each of these lengths is sent in a 3-bit field.
  plan.codeLengthLengths = LimitedCodeLengths(tokenFreq, 7);
  // Trailing zeros are cut in sending order, not symbol order, and at least 4 lengths stay because
  // the header field holds hclen - 4.
  plan.hclen = 19;
  while (plan.hclen > 4 && plan.codeLengthLengths[kCodeLengthOrder[plan.hclen - 1]] == 0) --plan.hclen;

  // The block header: 3 bits of final flag and type, the three counts, then 3 bits for each
  // code-length length sent.
  std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * plan.hclen;
  for (const LengthToken& t : plan.tokens) bits += plan.codeLengthLengths[t.symbol] + TokenExtraBits(t.symbol);
  for (unsigned s = 0; s < kNumLitLen; ++s) bits += std::uint64_t{litFreq[s]} * plan.litLenLengths[s];
  // Extra bits of the lengths: symbols 265 to 284 carry 1 to 5.
  for (unsigned index = 8; index < 28; ++index) bits += std::uint64_t{litFreq[257 + index]} * (index / 4 - 1);
  for (unsigned s = 0; s < kNumDist; ++s) {
    bits += std::uint64_t{distFreq[s]} * (plan.distLengths[s] + DistExtraBits(s));
  }
  plan.bits = bits;
  return plan;
}

void WriteDynamic(BitWriter& out, const DynamicPlan& plan, std::span<const Symbol> symbols, bool final) {
  out.Bits(final ? 1 : 0, 1);
  out.Bits(2, 2);
  out.Bits(plan.hlit - 257, 5);
  out.Bits(plan.hdist - 1, 5);
  out.Bits(plan.hclen - 4, 4);
  for (unsigned i = 0; i < plan.hclen; ++i) out.Bits(plan.codeLengthLengths[kCodeLengthOrder[i]], 3);
  // The codes are bit-reversed because the writer puts out the low bit first, while a decoder
  // needs a Huffman code's top bit first.
  const std::vector<std::uint16_t> tokenCodes = ReversedCanonicalCodes(plan.codeLengthLengths);
  for (const LengthToken& t : plan.tokens) {
    out.Bits(tokenCodes[t.symbol], plan.codeLengthLengths[t.symbol]);
    out.Bits(t.extra, TokenExtraBits(t.symbol));
  }
  const std::vector<std::uint16_t> litCodes = ReversedCanonicalCodes(plan.litLenLengths);
  const std::vector<std::uint16_t> distCodes = ReversedCanonicalCodes(plan.distLengths);
  for (const Symbol& s : symbols) {
    if (s.length == 0) {
      out.Bits(litCodes[s.value], plan.litLenLengths[s.value]);
      continue;
    }
    const LengthCode& lc = kLengthCodes[s.length];
    out.Bits(litCodes[lc.symbol], plan.litLenLengths[lc.symbol]);
    out.Bits(lc.extra, lc.extraBits);
    const unsigned ds = DistSymbol(s.value);
    out.Bits(distCodes[ds], plan.distLengths[ds]);
    // The distance code names a range; the extra bits give the offset from its base.
    out.Bits(s.value - kDistBases[ds], DistExtraBits(ds));
  }
  out.Bits(litCodes[kEndOfBlock], plan.litLenLengths[kEndOfBlock]);
}

// Bits that stored blocks of `size` bytes take when they start `position` bits into the stream.
std::uint64_t StoredBits(std::uint64_t position, std::size_t size) {
  const std::uint64_t start = position;
  std::size_t left = size;
  // Runs once even for size 0, as an empty block still has its header. Three bytes from position 0
  // go 3, then 16 after alignment, then 16 + 32 + 24 + 8 = 80 bits.
  do {
    const std::size_t chunk = std::min<std::size_t>(left, kMaxStored);
    position += 3;
    position = (position + 15) / 16 * 16;
    // LEN and its complement, the data, and a padding byte after an odd chunk, which leaves the
    // position on a unit boundary again.
    position += 32 + 8 * chunk + (chunk % 2) * 8;
    left -= chunk;
  } while (left > 0);
  return position - start;
}

void WriteStored(BitWriter& out, std::span<const std::uint8_t> raw, bool final) {
  std::size_t offset = 0;
  do {
    const std::size_t chunk = std::min<std::size_t>(raw.size() - offset, kMaxStored);
    // Raw input over 65,535 bytes takes several stored blocks, and only the last may carry the
    // final flag: 65,536 bytes become blocks of 65,535 and 1.
    const bool last = offset + chunk == raw.size();
    out.Bits(final && last ? 1 : 0, 1);
    out.Bits(0, 2);
    // Besides being the format's rule, this puts the writer on a byte boundary, which Bytes
    // requires.
    out.AlignToUnit();
    out.Bits(static_cast<std::uint32_t>(chunk), 16);
    out.Bits(static_cast<std::uint32_t>(~chunk & 0xFFFF), 16);
    out.Bytes(raw.data() + offset, chunk);
    if (chunk % 2 != 0) out.Bits(0, 8);  // the byte skipped after odd data
    offset += chunk;
  } while (offset < raw.size());
}

}  // namespace

void WriteBlock(BitWriter& out, std::span<const Symbol> symbols, std::span<const std::uint8_t> raw, bool final) {
  const DynamicPlan plan = PlanDynamic(symbols);
  // The stored cost depends on the current bit position through the alignment padding; on a tie
  // the dynamic block is written.
  if (StoredBits(out.bitCount(), raw.size()) < plan.bits) {
    WriteStored(out, raw, final);
  } else {
    WriteDynamic(out, plan, symbols, final);
  }
}

}  // namespace tools::encoder
