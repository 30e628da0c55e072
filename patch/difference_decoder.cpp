// The difference decoder: one difference block turned into the bytes of its new forks.
//
// Commands (bits least significant first, fields as diff_schedule.h names their widths):
//   0                         literal: 8-bit value
//   1 1                       copy from new data: 15-bit distance back from the end, 8-bit length
//   1 0                       copy from old data: direction (1 forward), width class (2), the
//                             displacement (2, 10, 15 or 18 bits), length class (2), the length
//                             (3, 4, 5 or 15 bits), patch flag; with the flag, the byte patches:
//                             count (8), one gap code each (0, or 1 and 5 bits for gap 4 to 35),
//                             one 8-bit value each
// The stream's end is not marked: the block ends when its new forks have all their bytes.
//
// The runtime trusts the stream. Here a command that reaches outside what the decoder holds -- old
// bytes outside the window's valid part, new bytes not produced or no longer held, a byte patch past
// its copy, more bytes than the forks take -- rejects the block with -1 before anything is copied,
// so nothing is read or written outside the engine's buffers.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "patch/patch_engine.h"
#include "patch/qarn_read.h"

namespace patch {

namespace {

class DifferenceDecoder {
 public:
  DifferenceDecoder(PatchEngine& engine, const PatchBlock& block)
      : e_(engine), block_(block), window_(engine.oldWindow), in_(engine.patchInput), out_(engine.patchOutput) {}

  std::int16_t Run();

 private:
  // ---- Fork selection ----
  bool SameType(std::uint32_t a, std::uint32_t b) const {
    return a == b && (!dataForkOnly_ || a == kDataForkType);
  }
  bool Candidate(const ForkEntry& f) const {
    return (f.flags & block_.oldMask) == block_.oldMask && (f.flags & kForkNoSource) == 0;
  }
  bool Usable(std::size_t i) const { return i < usable_.size() && usable_[i]; }
  bool NewQualifies(std::size_t i) const {
    const ForkEntry& f = (*e_.newForks)[i];
    return (f.flags & kForkSelected) != 0 && (f.flags & kForkWritten) == 0;
  }
  void AdvanceOld() {
    const std::size_t last = usable_.size() - 1;
    do {
      if (e_.oldCursor >= last) return;
      ++e_.oldCursor;
    } while (!Usable(e_.oldCursor));
  }
  void AdvanceNew() {
    const std::size_t last = e_.newForks->size() - 1;
    do {
      if (e_.newCursor >= last) return;
      ++e_.newCursor;
    } while (!NewQualifies(e_.newCursor));
  }
  void SetUp();

  // ---- Old data, input, output ----
  bool ReadOld(std::uint32_t count, std::uint8_t* destination, std::uint32_t& read);
  bool ReadOldPiece(const ForkEntry& fork, std::uint32_t from, std::uint32_t count, std::uint8_t* destination,
                    std::uint32_t& got);
  bool Slide();
  std::uint8_t TakeByte();
  // The n-bit field at the front of the body's bits (n at most 18). The body is taken byte by byte
  // exactly as the runtime takes it -- a byte only while at most n bits are held -- as far as the
  // reading of chunks is concerned: within a chunk, eight bytes are loaded at once (the bits above
  // bitCount_ are then the stream's own next bits, so loading them again changes nothing), and a
  // new chunk is read only when the runtime would read it.
  [[gnu::always_inline]] std::uint32_t TakeBits(unsigned n) {
    if (bitCount_ <= n) [[unlikely]] Refill(n);
    const std::uint32_t value = static_cast<std::uint32_t>(bitBuffer_) & ((1u << n) - 1);
    bitBuffer_ >>= n;
    bitCount_ -= n;
    return value;
  }
  [[gnu::noinline]] void Refill(unsigned n) {
    if (inFill_ - inPos_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in_ + inPos_, 8);
      bitBuffer_ |= word << bitCount_;
      const unsigned bytes = (63 - bitCount_) >> 3;
      inPos_ += bytes;
      bitCount_ += bytes * 8;
      return;
    }
    while (bitCount_ <= n) {
      bitBuffer_ |= static_cast<std::uint64_t>(TakeByte()) << bitCount_;
      bitCount_ += 8;
    }
  }
  // The output buffer is a ring: held byte i lies at Held(i), counted from the oldest byte held.
  // A flush then gives up its oldest 32,768 bytes by moving the ring's start, not the bytes.
  static_assert((kPatchOutputSize & (kPatchOutputSize - 1)) == 0);
  std::uint32_t Held(std::uint32_t i) const { return (outStart_ + i) % kPatchOutputSize; }
  // Writes `count` held bytes from held byte `at` on at `offset` of the output.
  bool WriteHeld(fs::FileRef output, std::uint32_t offset, std::uint32_t at, std::uint32_t count);
  bool WriteOutput(bool final);
  bool Flush() { return WriteOutput(false); }

  // ---- Commands ----
  bool Literal();
  bool CopyFromNew();
  bool CopyFromOld();
  bool Reject(const char* what);

  PatchEngine& e_;
  const PatchBlock& block_;
  std::uint8_t* window_;
  std::uint32_t ringStart_ = 0;  // where the window's index 0 lies in the buffer
  std::uint8_t* in_;
  std::uint8_t* out_;
  std::uint32_t outStart_ = 0;
  bool dataForkOnly_ = false;
  std::vector<bool> usable_;

  std::uint32_t newTotal_ = 0;  // T
  std::uint32_t oldTotal_ = 0;  // A
  std::uint32_t fill_ = 0;      // W
  std::int32_t oldRemaining_ = 0;
  bool oldEnded_ = false;
  std::uint32_t oldConsumed_ = 0;
  std::uint32_t newConsumed_ = 0;
  DiffSchedule s_;

  std::uint32_t inFill_ = 0;
  std::uint32_t inPos_ = 0;
  std::int32_t inRemaining_ = 0;
  bool inEnded_ = false;
  std::uint64_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;

  std::uint32_t f_ = 0;  // F
  std::int64_t copyStart_ = 0;  // S

  std::int16_t status_ = 0;
  std::string why_;
};

bool DifferenceDecoder::Reject(const char* what) {
  if (status_ == 0) {
    status_ = kPatchFailed;
    why_ = std::string("the difference block at offset ") + std::to_string(block_.bodyOffset) + " " + what;
  }
  return false;
}

void DifferenceDecoder::SetUp() {
  dataForkOnly_ = (block_.flags & kBlockDataForkOnly) != 0;
  const ForkList empty;
  const ForkList& olds = e_.oldForks ? *e_.oldForks : empty;
  if (e_.newForks) {
    for (ForkEntry& f : e_.newForks->entries()) f.flags &= ~kForkSelected;
    for (ForkEntry& f : e_.newForks->entries()) {
      if ((f.flags & kBlockKindBits) != block_.kind() || (f.flags & kForkWritten) != 0) continue;
      bool source = false;
      for (const ForkEntry& o : olds.entries()) source = source || (Candidate(o) && SameType(o.type, f.type));
      if (!source) continue;
      f.flags |= kForkSelected;
      newTotal_ += f.size;
    }
  }
  usable_.assign(olds.size(), false);
  for (std::size_t i = 0; i < olds.size(); ++i) {
    const ForkEntry& o = olds[i];
    if (!Candidate(o) || !e_.newForks) continue;
    for (const ForkEntry& f : e_.newForks->entries()) {
      if ((f.flags & kForkSelected) != 0 && SameType(o.type, f.type)) {
        usable_[i] = true;
        break;
      }
    }
    if (usable_[i]) oldTotal_ += o.size;
  }
  oldRemaining_ = static_cast<std::int32_t>(oldTotal_);
  inRemaining_ = static_cast<std::int32_t>(block_.length);
}

// ---- Old data -------------------------------------------------------------------------------------

bool DifferenceDecoder::ReadOldPiece(const ForkEntry& fork, std::uint32_t from, std::uint32_t count,
                                     std::uint8_t* destination, std::uint32_t& got) {
  const std::int32_t before = oldRemaining_;
  auto n = static_cast<std::int32_t>(count);
  if (QARNRead(e_.request->oldFile->file, destination, 0, static_cast<std::int32_t>(fork.offset + from), n,
               oldRemaining_, oldEnded_) != 0) {
    status_ = kPatchFailed;
    why_ = "the old file cannot be read";
    return false;
  }
  // The old file is not expected to change under the engine: a read that delivers less than there
  // is ends the block.
  if (n < std::min<std::int32_t>(static_cast<std::int32_t>(count), std::max(before, 0))) {
    status_ = kPatchFailed;
    why_ = "the old file ends before its forks do";
    return false;
  }
  got = static_cast<std::uint32_t>(n);
  return true;
}

bool DifferenceDecoder::ReadOld(std::uint32_t count, std::uint8_t* destination, std::uint32_t& read) {
  read = 0;
  if (usable_.empty()) return true;
  if (!Usable(e_.oldCursor)) AdvanceOld();
  if (!Usable(e_.oldCursor)) return Reject("needs old data that lies behind the old fork list's cursor");
  const ForkList& olds = *e_.oldForks;
  std::uint32_t got = 0;
  if (oldConsumed_ != 0) {
    const ForkEntry& fork = olds[e_.oldCursor];
    const std::uint32_t rest = fork.size - oldConsumed_;
    if (rest > count) {
      if (!ReadOldPiece(fork, oldConsumed_, count, destination, got)) return false;
      oldConsumed_ += got;
    } else {
      if (!ReadOldPiece(fork, oldConsumed_, rest, destination, got)) return false;
      oldConsumed_ = 0;
      AdvanceOld();
    }
    count -= got;
    read += got;
  }
  while (count > 0 && !oldEnded_) {
    const ForkEntry& fork = olds[e_.oldCursor];
    std::uint32_t planned;
    if (fork.size > count) {
      planned = count;
      oldConsumed_ = count;
    } else {
      planned = fork.size;
      oldConsumed_ = 0;
      AdvanceOld();
    }
    if (!ReadOldPiece(fork, 0, planned, destination + read, got)) return false;
    count -= got;
    read += got;
  }
  return true;
}

// We differ in how the window is held, not in what it holds: the runtime moves the window's last
// 294,912 bytes to its front at every slide; here the window is a ring over the same buffer whose
// logical start moves by 65,536, so a slide costs only the read of the new bytes (done in two
// pieces where the ring wraps). Every index the commands use means the same old byte as in the
// runtime.
bool DifferenceDecoder::Slide() {
  if (fill_ < kWindowSlide) return Reject("slides an old window that holds less than 65,536 bytes");
  const std::uint32_t keep = fill_ - kWindowSlide;
  ringStart_ = (ringStart_ + kWindowSlide) % kOldWindowSize;
  const std::uint32_t at = (ringStart_ + keep) % kOldWindowSize;
  const std::uint32_t first = std::min(kWindowSlide, kOldWindowSize - at);
  std::uint32_t got = 0, more = 0;
  if (!ReadOld(first, window_ + at, got)) return false;
  if (got == first && first < kWindowSlide && !ReadOld(kWindowSlide - first, window_, more)) return false;
  fill_ = keep + got + more;
  s_.Slid(got + more);
  return true;
}

// ---- Input ----------------------------------------------------------------------------------------

std::uint8_t DifferenceDecoder::TakeByte() {
  if (inPos_ < inFill_) return in_[inPos_++];
  if (inEnded_ || status_ != 0) return 0;
  // Keep the last 5 bytes in front of the next chunk.
  std::memmove(in_, in_ + kPatchInputSize - 5, 5);
  const std::int32_t before = inRemaining_;
  std::int32_t count = static_cast<std::int32_t>(kPatchInputSize - 5);
  if (QARNRead(e_.request->updateFile->file, in_ + 5, 1, 0, count, inRemaining_, inEnded_) != 0) {
    status_ = kPatchFailed;
    why_ = "the update file cannot be read";
    return 0;
  }
  if (count < std::min<std::int32_t>(static_cast<std::int32_t>(kPatchInputSize - 5), before) || count == 0) {
    Reject("ends before its length");
    return 0;
  }
  inFill_ = 5 + static_cast<std::uint32_t>(count);
  inPos_ = 6;
  return in_[5];
}

// ---- Output ---------------------------------------------------------------------------------------

bool DifferenceDecoder::WriteOutput(bool final) {
  if (f_ == 0) return true;
  if (!e_.newForks || e_.newForks->empty()) return Reject("produces bytes without a new fork");
  ForkList& news = *e_.newForks;
  std::uint32_t x = final ? f_ : f_ - kOutputKeep;
  std::uint32_t written = 0;
  const fs::FileRef output = e_.request->outputFile;
  if (!NewQualifies(e_.newCursor)) AdvanceNew();
  if (newConsumed_ != 0) {
    ForkEntry& fork = news[e_.newCursor];
    const std::uint32_t rest = fork.size - newConsumed_;
    const std::uint32_t take = std::min(rest, x);
    if ((fork.flags & kForkNotWritten) == 0 && take != 0 && !WriteHeld(output, fork.offset + newConsumed_, 0, take)) {
      return false;
    }
    if (take == rest) {
      newConsumed_ = 0;
      fork.flags |= kForkWritten;
      AdvanceNew();
    } else {
      newConsumed_ += take;
    }
    written += take;
    x -= take;
  }
  while (x > 0) {
    // The runtime would pour the rest into the last entry, whatever it is.
    if (!NewQualifies(e_.newCursor)) return Reject("produces more bytes than its new forks can take");
    ForkEntry& fork = news[e_.newCursor];
    const std::uint32_t take = std::min(fork.size, x);
    const std::uint32_t at = written;
    if (fork.size > x) {
      newConsumed_ = take;
    } else {
      newConsumed_ = 0;
      fork.flags |= kForkWritten;
      AdvanceNew();
    }
    // A fork of size 0 takes nothing and writes nothing: the platform's write of 0 bytes would
    // cut the file at the fork's offset, losing what other blocks wrote beyond it.
    if ((fork.flags & kForkNotWritten) == 0 && take != 0 && !WriteHeld(output, fork.offset, at, take)) return false;
    written += take;
    x -= take;
  }
  if (!final) {
    outStart_ = Held(written);
    f_ -= written;
    copyStart_ -= written;
  }
  return true;
}

// The runtime does not look at what its writes return, so a full disk shows only as a checksum
// that does not match; here a seek or a write that fails or falls short ends the block as the write
// failure it is.
bool DifferenceDecoder::WriteHeld(fs::FileRef output, std::uint32_t offset, std::uint32_t at, std::uint32_t count) {
  const auto fail = [&](std::int32_t asked, std::int32_t put) {
    if (status_ == 0) {
      status_ = kPatchFailed;
      why_ = OutputWriteFailure(asked, put, errno);
    }
    return false;
  };
  errno = 0;
  if (fs::FileSeek(output, static_cast<std::int32_t>(offset), 0) != static_cast<std::int32_t>(offset)) return fail(0, -1);
  const std::uint32_t start = Held(at);
  const std::uint32_t first = std::min(count, kPatchOutputSize - start);
  for (const auto& [from, length] : {std::pair{out_ + start, first}, std::pair{out_, count - first}}) {
    if (length == 0) continue;
    const auto asked = static_cast<std::int32_t>(length);
    const std::int32_t put = fs::FileWrite(output, from, asked);
    if (put != asked) return fail(asked, put);
  }
  return true;
}

// ---- Commands -------------------------------------------------------------------------------------

bool DifferenceDecoder::Literal() {
  const auto value = static_cast<std::uint8_t>(TakeBits(8));
  if (std::uint64_t{s_.n} + 1 > newTotal_) return Reject("produces more bytes than its new forks hold");
  s_.Produced(1);
  out_[Held(f_++)] = value;
  return f_ < kPatchOutputSize || Flush();
}

bool DifferenceDecoder::CopyFromNew() {
  const std::uint32_t distance = TakeBits(kNewDistanceBits);
  const std::uint32_t length = TakeBits(kNewLengthBits);
  if (status_ != 0) return false;
  // Only the bytes actually copied must be held: a copy of nothing references none.
  if (length != 0 && (distance == 0 || distance > f_)) return Reject("copies new data that it does not hold");
  if (std::uint64_t{s_.n} + length > newTotal_) return Reject("produces more bytes than its new forks hold");
  std::uint32_t left = length;
  while (left > 0) {
    // A flush keeps 32,768 bytes, more than any distance reaches, so the source stays held.
    const std::uint32_t at = Held(f_), source = Held(f_ - distance);
    const std::uint32_t chunk =
        std::min({left, kPatchOutputSize - f_, kPatchOutputSize - at, kPatchOutputSize - source});
    std::uint8_t* to = out_ + at;
    const std::uint8_t* from = out_ + source;
    if (distance >= chunk) {
      std::memcpy(to, from, chunk);
    } else {
      // The copy repeats its own output: byte by byte, each byte read after it was written.
      for (std::uint32_t i = 0; i < chunk; ++i) to[i] = from[i];
    }
    f_ += chunk;
    left -= chunk;
    if (f_ == kPatchOutputSize && !Flush()) return false;
  }
  s_.Produced(length);
  return true;
}

bool DifferenceDecoder::CopyFromOld() {
  const std::uint32_t forward = TakeBits(1);
  const std::uint32_t widthClass = TakeBits(2);
  const std::uint32_t magnitude = TakeBits(kDisplacementBits[widthClass]);
  const std::uint32_t lengthClass = TakeBits(2);
  const std::uint32_t length = TakeBits(kLengthBits[lengthClass]);
  if (status_ != 0) return false;
  const std::int32_t displacement = forward ? static_cast<std::int32_t>(magnitude) : -static_cast<std::int32_t>(magnitude);
  const std::int64_t from = std::int64_t{s_.p} + displacement;
  // Only the bytes actually copied must lie in the window: a copy of nothing only moves P, which a
  // later copy may bring back.
  if (length != 0 && (from < 0 || from + length > fill_)) return Reject("copies old data outside the old window");
  if (std::uint64_t{s_.n} + length > newTotal_) return Reject("produces more bytes than its new forks hold");
  copyStart_ = f_;
  std::uint32_t left = length;
  std::uint32_t at = length == 0 ? 0 : static_cast<std::uint32_t>((ringStart_ + from) % kOldWindowSize);
  while (left > 0) {
    const std::uint32_t to = Held(f_);
    const std::uint32_t chunk = std::min({left, kPatchOutputSize - f_, kPatchOutputSize - to, kOldWindowSize - at});
    std::memcpy(out_ + to, window_ + at, chunk);
    at = (at + chunk) % kOldWindowSize;
    f_ += chunk;
    left -= chunk;
    if (f_ == kPatchOutputSize && !Flush()) return false;
  }
  if (TakeBits(1)) {
    const std::uint32_t count = TakeBits(kPatchCountBits);
    // The loops work on local copies of the bit state and the output: stores into the byte tables
    // may alias any member, which would otherwise be reloaded and stored again at every byte.
    std::uint64_t bits = bitBuffer_;
    unsigned held = bitCount_;
    const auto refill = [&](unsigned n) {
      bitBuffer_ = bits;
      bitCount_ = held;
      Refill(n);
      bits = bitBuffer_;
      held = bitCount_;
    };
    std::uint8_t* const table = e_.bytePatches;
    // A gap code is read whole: bit 0, or bit 1 and five more. Holding its six bits before the
    // first one is used takes at most one byte earlier than the runtime does, never one more in
    // all, since the values follow.
    for (std::uint32_t i = 0; i < count; ++i) {
      if (held < 1 + kPatchGapBits) [[unlikely]] refill(kPatchGapBits);
      // Without a branch: the flag bit is as good as random, and a mispredicted branch per
      // patch cost more than the rest of the decoding of it.
      const auto code = static_cast<std::uint32_t>(bits);
      const std::uint32_t flag = code & 1;
      const unsigned used = 1 + kPatchGapBits * flag;
      table[2 * i] = static_cast<std::uint8_t>((((code >> 1) & 31) + kPatchGapBias) & (0u - flag));
      bits >>= used;
      held -= used;
    }
    // The values, each put in place as it is read.
    std::uint8_t* const out = out_;
    const std::uint32_t start = outStart_;
    const std::int64_t end = f_;
    std::int64_t q = copyStart_;
    bool past = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (held <= 8) [[unlikely]] refill(8);
      const auto value = static_cast<std::uint8_t>(bits);
      bits >>= 8;
      held -= 8;
      table[2 * i + 1] = value;
      q += table[2 * i];
      if (q >= end) [[unlikely]] {
        past = true;
        break;
      }
      out[(start + static_cast<std::uint32_t>(q)) % kPatchOutputSize] = value;
      ++q;
    }
    bitBuffer_ = bits;
    bitCount_ = held;
    if (status_ != 0) return false;
    if (past) return Reject("patches a byte past the end of its copy");
  }
  s_.CopiedOld(displacement, length);
  return true;
}

std::int16_t DifferenceDecoder::Run() {
  SetUp();
  e_.oldCursor = std::min(e_.oldCursor, usable_.empty() ? std::size_t{0} : usable_.size() - 1);
  if (e_.newForks && !e_.newForks->empty()) e_.newCursor = std::min(e_.newCursor, e_.newForks->size() - 1);

  if (oldTotal_ != 0) {
    if (!ReadOld(std::min(kOldWindowSize, oldTotal_), window_, fill_)) return e_.Fail(status_, why_);
  }
  std::int32_t count = static_cast<std::int32_t>(std::min(block_.length, kPatchInputSize));
  if (QARNRead(e_.request->updateFile->file, in_, 1, 0, count, inRemaining_, inEnded_) != 0) {
    return e_.Fail(kPatchFailed, "the update file cannot be read");
  }
  if (static_cast<std::uint32_t>(count) < std::min(block_.length, kPatchInputSize)) {
    return e_.Fail(kPatchFailed, "the update file ends inside a difference block");
  }
  inFill_ = static_cast<std::uint32_t>(count);

  s_.Begin(fill_, oldTotal_);
  while (static_cast<std::int32_t>(s_.n) < static_cast<std::int32_t>(newTotal_)) {
    if (s_.SlideDue(oldEnded_) && !Slide()) return e_.Fail(status_, why_);
    bool ok;
    if (TakeBits(1) == 0) {
      ok = Literal();
    } else if (TakeBits(1) == 1) {
      ok = CopyFromNew();
    } else {
      ok = CopyFromOld();
    }
    if (!ok || status_ != 0) return e_.Fail(status_ != 0 ? status_ : std::int16_t{kPatchFailed}, why_);
    if (e_.request->progressProc != nullptr && e_.Progress(static_cast<std::int32_t>(s_.n))) {
      return e_.Fail(kPatchCancelled, "cancelled");
    }
  }
  if (!WriteOutput(true)) return e_.Fail(status_, why_);
  return 0;
}

}  // namespace

std::int16_t PatchEngine::DecodeDifferenceBlock(const PatchBlock& block) {
  DifferenceDecoder decoder(*this, block);
  return decoder.Run();
}

}  // namespace patch
