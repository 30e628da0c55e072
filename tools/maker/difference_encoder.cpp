// The difference encoder: greedy matching over the decoder's own schedule.
//
// At every new position the candidates are: the old bytes at P itself (displacement 0, the
// continuation of the previous copy), old positions in the window that share the next 6 bytes
// (hash chains over the window, newest first), and recent new positions that share the next 4
// bytes (copies from new data). The one that saves the most bits over literals wins. A copy from old
// data is then stretched through mismatches for as long as matches outweigh them, the mismatches
// becoming byte patches, except where recent new data holds the bytes it would patch: there a copy
// from new data takes over and the copy from old data goes on after it. Costs are counted in bits
// exactly as the commands are written.
#include "tools/maker/difference_encoder.h"

#include <algorithm>
#include <cstring>

#include "patch/diff_schedule.h"

namespace tools::maker {

namespace {

using patch::DiffSchedule;
using patch::kOldWindowSize;
using patch::kWindowSlide;

// ---- Bits --------------------------------------------------------------------------------------

class BitSink {
 public:
  void DrainTo(const ByteDrain& drain) { drain_ = &drain; }
  void Bits(std::uint32_t value, unsigned count) {
    buffer_ |= static_cast<std::uint64_t>(value & ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1))) << held_;
    held_ += count;
    while (held_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      held_ -= 8;
    }
    if (bytes_.size() >= kDrainAt && *drain_) Drain();
  }
  std::uint64_t bitCount() const { return (drained_ + bytes_.size()) * 8 + held_; }
  // The body, or nothing when it went to the drain.
  std::vector<std::uint8_t> Finish() {
    if (held_ > 0) bytes_.push_back(static_cast<std::uint8_t>(buffer_));
    held_ = 0;
    buffer_ = 0;
    if (*drain_) Drain();
    return std::move(bytes_);
  }

 private:
  static constexpr std::size_t kDrainAt = 1 << 20;
  void Drain() {
    (*drain_)(bytes_);
    drained_ += bytes_.size();
    bytes_.clear();
  }
  static inline const ByteDrain kNoDrain;
  const ByteDrain* drain_ = &kNoDrain;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t drained_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned held_ = 0;
};

constexpr unsigned WidthClass(std::uint32_t magnitude) {
  return magnitude <= 3 ? 0 : magnitude <= 1023 ? 1 : magnitude <= 32767 ? 2 : 3;
}
constexpr unsigned LengthClass(std::uint32_t length) {
  return length <= 7 ? 0 : length <= 15 ? 1 : length <= 31 ? 2 : 3;
}
constexpr std::uint32_t kMaxDisplacement = 262143;
constexpr std::uint32_t kMaxOldLength = 32767;
constexpr std::uint32_t kMaxNewLength = 255;
constexpr std::uint32_t kMaxDistance = 32767;
constexpr unsigned kLiteralBits = 9;
constexpr unsigned kNewCopyBits = 2 + 15 + 8;
// Fillers bridge a gap more cheaply than a new command up to this many: gap-35 fillers (14 bits
// each) for gaps beyond 35, gap-0 fillers (9 bits each) for gaps of 1 to 3. Measured on real pairs.
constexpr std::size_t kLongGapFillers = 2;
constexpr std::size_t kShortGapFillers = 2;

// Bits of one byte patch `gap` bytes after the previous one (or after the start of its copy), with
// the fillers that bridge a gap the format cannot write (as EmitOld places them).
constexpr unsigned PatchBits(std::uint64_t gap) {
  if (gap >= 1 && gap <= 3) return 9 * static_cast<unsigned>(gap + 1);
  unsigned bits = 0;
  for (; gap > 35; bits += 14) gap = gap - 36 >= 1 && gap - 36 <= 3 ? 4 : gap - 36;
  return bits + (gap == 0 ? 9 : 14);
}
// What it costs to go on with the copy from old data after a copy from new data has taken over
// for a while: the header of another copy at displacement 0 and, mostly, its patch count.
constexpr unsigned kResumeBits = 2 + 1 + 2 + 2 + 2 + 15 + 1 + 8;

// Bits of a copy from old data without its patches.
unsigned OldCopyBits(std::uint32_t magnitude, std::uint32_t length) {
  return 2 + 1 + 2 + patch::kDisplacementBits[WidthClass(magnitude)] + 2 + patch::kLengthBits[LengthClass(length)] + 1;
}

// One byte patch as written: the gap code and the value.
struct BytePatch {
  std::uint8_t gap;
  std::uint8_t value;
};

// ---- Hashing -------------------------------------------------------------------------------------

constexpr unsigned kOldMinMatch = 6;
constexpr unsigned kNewMinMatch = 4;
// About the bytes read between two calls of the pace.
constexpr std::uint64_t kPacePiece = 4u << 20;
constexpr unsigned kOldHashBits = 20;
constexpr unsigned kNewHashBits = 16;
constexpr std::uint32_t kOldRing = 1u << 19;  // more than the window holds
constexpr std::uint32_t kNewRing = 1u << 15;
constexpr int kOldChainDepth = 48;
constexpr int kNewChainDepth = 16;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint32_t HashOld(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(((Load64(p) & 0xFFFFFFFFFFFFull) * 0x9E3779B97F4A7C15ull) >> (64 - kOldHashBits));
}
std::uint32_t HashNew(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 0x9E3779B1u) >> (32 - kNewHashBits);
}

// ---- The encoder ---------------------------------------------------------------------------------

class Encoder {
 public:
  Encoder(std::span<const std::uint8_t> old, std::span<const std::uint8_t> next, const DifferencePlan& plan,
          DifferenceBlock& result, const EncodeProgress& progress, const ReadPace& pace)
      : old_(old), new_(next), stats_(result.stats), progress_(progress), pace_(pace), gaps_(plan.gaps), plan_(plan),
        result_(result), cost_(&result.cost), oldHead_(1u << kOldHashBits, -1), oldPrev_(kOldRing, -1), newHead_(1u << kNewHashBits, -1), newPrev_(kNewRing, -1) {}

  std::vector<std::uint8_t> Run();

 private:
  // The decoder's old-data state: the window holds old[base_, base_ + fill_).
  void BeforeCommand() {
    if (cost_) {
      const std::uint64_t bits = out_.bitCount();
      (*cost_)[lastStart_ / kCostBlock] += bits - lastBits_;
      lastBits_ = bits;
      lastStart_ = newAt_;
    }
    if (!s_.SlideDue(ended_)) return;
    const std::uint32_t got = static_cast<std::uint32_t>(std::min<std::uint64_t>(kWindowSlide, remaining_));
    if (kWindowSlide >= remaining_) ended_ = true;
    remaining_ -= got;
    fill_ = fill_ - kWindowSlide + got;
    base_ += kWindowSlide;
    s_.Slid(got);
  }
  std::uint64_t WindowEnd() const { return base_ + fill_; }
  // Where the window will start for the next command: BeforeCommand's slide, foreseen.
  std::uint64_t NextBase() const {
    DiffSchedule s = s_;
    return base_ + (s.SlideDue(ended_) ? kWindowSlide : 0);
  }
  // The match of `list` that covers new[n], if any (n only grows from call to call).
  static const LongMatch* MatchAt(const std::vector<LongMatch>* list, std::size_t& index, std::uint64_t n) {
    if (!list) return nullptr;
    const std::vector<LongMatch>& m = *list;
    while (index < m.size() && m[index].next + m[index].length <= n) ++index;
    return index < m.size() && m[index].next <= n ? &m[index] : nullptr;
  }
  // Filler before new[n] when the old bytes it comes from lie near the end of the window or beyond.
  // With `gap`, the filler that stands for the gap that begins at n.
  void PlaceFiller(std::uint64_t n, const Gap* gap = nullptr);
  std::int64_t PAsOldOffset() const { return static_cast<std::int64_t>(base_) + s_.p; }

  void InsertOldUpTo(std::uint64_t end) {
    end = std::min<std::uint64_t>(end, old_.size() >= 8 ? old_.size() - 7 : 0);
    for (; oldInserted_ < end; ++oldInserted_) {
      // The chains catch up over every byte a long copy passed.
      if (oldInserted_ % kPacePiece == 0 && pace_) pace_(kPacePiece);
      const std::uint32_t h = HashOld(old_.data() + oldInserted_);
      oldPrev_[oldInserted_ & (kOldRing - 1)] = oldHead_[h];
      oldHead_[h] = static_cast<std::int32_t>(oldInserted_);
    }
  }
  void InsertNewUpTo(std::uint64_t end) {
    end = std::min<std::uint64_t>(end, new_.size() >= 4 ? new_.size() - 3 : 0);
    for (; newInserted_ < end; ++newInserted_) {
      if (newInserted_ % kPacePiece == 0 && pace_) pace_(kPacePiece);
      const std::uint32_t h = HashNew(new_.data() + newInserted_);
      newPrev_[newInserted_ & (kNewRing - 1)] = newHead_[h];
      newHead_[h] = static_cast<std::int32_t>(newInserted_);
    }
  }

  std::uint64_t MatchLength(std::uint64_t o, std::uint64_t n, std::uint64_t limit) const {
    std::uint64_t length = 0;
    while (length + 8 <= limit && Load64(old_.data() + o + length) == Load64(new_.data() + n + length)) {
      length += 8;
      // A stretch may run on through most of both files.
      if (length % kPacePiece == 0 && pace_) pace_(2 * kPacePiece);
    }
    while (length < limit && old_[o + length] == new_[n + length]) ++length;
    return length;
  }

  // Stretches a copy of old[o...] as new[n...] from `exact` matching bytes on through mismatches,
  // while the bits that matches save outweigh what mismatches cost as patches. Returns the length;
  // `mismatches` counts the patched bytes within it.
  std::uint64_t Stretch(std::uint64_t o, std::uint64_t n, std::uint64_t exact, std::uint64_t limit,
                        std::uint32_t& mismatches) const {
    std::int64_t score = 0, best = 0;
    std::uint64_t bestLength = exact, length = exact;
    std::uint32_t misses = 0, bestMisses = 0;
    while (length < limit) {
      if (old_[o + length] == new_[n + length]) {
        const std::uint64_t run = MatchLength(o + length, n + length, limit - length);
        score += static_cast<std::int64_t>(run) * kLiteralBits;
        length += run;
        if (score > best) {
          best = score;
          bestLength = length;
          bestMisses = misses;
        }
      } else {
        // Where another alignment takes over (an exact match elsewhere in the window that this one
        // does not have), the copy ends before the mismatch so that the next choice can switch.
        if (length > exact && BetterAlignmentAt(o + length + 1, n + length + 1)) break;
        score -= 14;
        ++misses;
        ++length;
        if (score < best - 14 * 24) break;
      }
    }
    mismatches = bestMisses;
    return bestLength;
  }

  // True when new[n...] has an exact match of at least 24 bytes at an old position of the window
  // other than o, that beats the bytes o itself matches over the same span by more than 8.
  bool BetterAlignmentAt(std::uint64_t o, std::uint64_t n) const {
    if (n + 8 > new_.size() || o >= old_.size()) return false;
    const std::uint64_t windowEnd = WindowEnd();
    std::int32_t candidate = oldHead_[HashOld(new_.data() + n)];
    for (int depth = 0; depth < 8 && candidate >= 0 && static_cast<std::uint64_t>(candidate) >= base_; ++depth) {
      const auto c = static_cast<std::uint64_t>(candidate);
      candidate = oldPrev_[c & (kOldRing - 1)];
      if (c == o || c + 24 > windowEnd) continue;
      const std::uint64_t exact = MatchLength(c, n, std::min<std::uint64_t>({64, new_.size() - n, old_.size() - c}));
      if (exact < 24) continue;
      std::uint64_t same = 0;
      for (std::uint64_t i = 0; i < exact && o + i < old_.size(); ++i) same += old_[o + i] == new_[n + i];
      if (exact > same + 8) return true;
    }
    return false;
  }

  struct Choice {
    enum Kind { kLiteral, kOld, kNew } kind = kLiteral;
    std::uint64_t source = 0;  // old offset, or the distance for kNew
    std::uint64_t length = 1;
    std::int64_t saving = 0;   // bits saved against literals
  };
  Choice Choose(std::uint64_t n);
  struct NewCopy {
    std::uint32_t distance = 0, length = 0;
  };
  // The longest copy from new data of at most `left` bytes for new[n...] (length 0: none).
  NewCopy LongestNewCopy(std::uint64_t n, std::uint64_t left);

  // Writes a copy from old data of old[o, o + length) for new[n, n + length), in as many commands
  // as it takes. Returns how many bytes it covered (less when the window no longer holds the rest).
  std::uint64_t EmitOld(std::uint64_t o, std::uint64_t n, std::uint64_t length);
  void EmitLiteral(std::uint8_t value) {
    BeforeCommand();
    out_.Bits(0, 1);
    out_.Bits(value, 8);
    s_.Produced(1);
    ++stats_.literals;
  }
  void EmitNew(std::uint32_t distance, std::uint32_t length) {
    BeforeCommand();
    out_.Bits(1, 1);
    out_.Bits(1, 1);
    out_.Bits(distance, 15);
    out_.Bits(length, 8);
    s_.Produced(length);
    ++stats_.newCopies;
    stats_.newCopyBytes += length;
  }

  // One command of at most `length` bytes that nobody reads: a copy of old data wherever the window
  // allows, else of the last new byte. Returns the bytes produced.
  std::uint64_t EmitFillerCommand(std::uint64_t length);

  std::span<const std::uint8_t> old_, new_;
  DifferenceStats& stats_;
  const EncodeProgress& progress_;
  const ReadPace& pace_;
  std::uint64_t unpaced_ = 0;  // bytes of copies written since the last call of the pace
  const std::vector<Gap>& gaps_;
  const DifferencePlan& plan_;
  DifferenceBlock& result_;
  std::vector<std::uint64_t>* cost_;
  std::uint64_t newAt_ = 0;  // the new position of the command being written
  std::size_t matchIndex_ = 0, courseIndex_ = 0;
  std::size_t nextFiller_ = 0;
  std::uint64_t lastBits_ = 0;
  std::uint64_t lastStart_ = 0;
  std::uint64_t limit_ = 0;         // where the next gap begins
  // The stretches of the new file that the stream produced whole, each with the count of bytes
  // produced before it (the decoder keeps the produced bytes, filler among them, and a copy from
  // new data counts its distance in those): from the last, back over the distance a copy may reach.
  struct Held {
    std::uint64_t begin, end, produced;  // end UINT64_MAX: the stretch being produced
  };
  std::vector<Held> held_{{0, UINT64_MAX, 0}};
  // New data produced whole ends at `end`; what follows is produced from `resume` on.
  void BreakHeld(std::uint64_t end, std::uint64_t resume) {
    if (held_.back().begin == end) held_.pop_back();
    else held_.back().end = end;
    while (!held_.empty() && held_.front().end + kMaxDistance < resume) held_.erase(held_.begin());
    held_.push_back({resume, UINT64_MAX, s_.n});
  }
  BitSink out_;
  DiffSchedule s_;
  std::uint64_t base_ = 0;
  std::uint32_t fill_ = 0;
  std::uint64_t remaining_ = 0;
  bool ended_ = false;

  std::vector<std::int32_t> oldHead_, oldPrev_, newHead_, newPrev_;
  std::uint64_t oldInserted_ = 0, newInserted_ = 0;
  std::vector<BytePatch> patches_;
  // A copy from new data that takes over from the copy from old data at pendingAt_, which goes on
  // after it.
  std::uint64_t pendingAt_ = UINT64_MAX;
  NewCopy pending_;
};

Encoder::Choice Encoder::Choose(std::uint64_t n) {
  Choice best;
  const std::uint64_t left = limit_ - n;
  const std::uint64_t windowEnd = WindowEnd();

  // Copies from old data: the continuation at P first, then the hash chain.
  const auto consider = [&](std::uint64_t o, std::uint64_t exact) {
    const std::uint64_t limit = std::min<std::uint64_t>(left, old_.size() - o);
    std::uint32_t misses = 0;
    const std::uint64_t length = Stretch(o, n, exact, limit, misses);
    if (length == 0) return;
    const std::int64_t d = static_cast<std::int64_t>(o) - PAsOldOffset();
    const auto magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
    const std::int64_t cost = OldCopyBits(magnitude, static_cast<std::uint32_t>(std::min<std::uint64_t>(length, kMaxOldLength))) +
                              (misses ? 8 + 14 * static_cast<std::int64_t>(misses) : 0) +
                              25 * static_cast<std::int64_t>(length / kMaxOldLength);
    const std::int64_t saving = static_cast<std::int64_t>(length) * kLiteralBits - cost;
    if (saving > best.saving) best = {Choice::kOld, o, length, saving};
  };
  const std::int64_t p = PAsOldOffset();
  if (p >= static_cast<std::int64_t>(base_) && static_cast<std::uint64_t>(p) < windowEnd) {
    const auto o = static_cast<std::uint64_t>(p);
    consider(o, MatchLength(o, n, std::min<std::uint64_t>(left, old_.size() - o)));
  }
  // The long match's own place, wherever in the window it lies.
  if (const LongMatch* m = MatchAt(plan_.matches, matchIndex_, n)) {
    const std::uint64_t o = m->old + (n - m->next);
    const std::int64_t d = static_cast<std::int64_t>(o) - p;
    if (o >= base_ && o < windowEnd && (d < 0 ? -d : d) <= kMaxDisplacement && static_cast<std::int64_t>(o) != p) {
      consider(o, MatchLength(o, n, std::min<std::uint64_t>(left, old_.size() - o)));
    }
  }
  if (left >= 8) {
    InsertOldUpTo(windowEnd);
    std::int32_t candidate = oldHead_[HashOld(new_.data() + n)];
    std::uint64_t bestExact = 0, bestAt = 0;
    for (int depth = 0; depth < kOldChainDepth && candidate >= 0 && static_cast<std::uint64_t>(candidate) >= base_;
         ++depth) {
      const auto o = static_cast<std::uint64_t>(candidate);
      const std::int64_t d = static_cast<std::int64_t>(o) - p;
      if ((d < 0 ? -d : d) <= kMaxDisplacement && o + kOldMinMatch <= windowEnd) {
        const std::uint64_t exact = MatchLength(o, n, std::min<std::uint64_t>(left, old_.size() - o));
        if (exact > bestExact) {
          bestExact = exact;
          bestAt = o;
        }
      }
      candidate = oldPrev_[o & (kOldRing - 1)];
    }
    if (bestExact >= kOldMinMatch && static_cast<std::int64_t>(bestAt) != p) consider(bestAt, bestExact);
  }

  // Copies from new data.
  const NewCopy c = LongestNewCopy(n, left);
  const std::int64_t saving = static_cast<std::int64_t>(c.length) * kLiteralBits - kNewCopyBits;
  if (saving > best.saving) best = {Choice::kNew, c.distance, c.length, saving};
  return best;
}

Encoder::NewCopy Encoder::LongestNewCopy(std::uint64_t n, std::uint64_t left) {
  NewCopy best;
  if (left < kNewMinMatch || n == 0) return best;
  InsertNewUpTo(n);
  const Held& current = held_.back();
  const std::uint64_t here = current.produced + (n - current.begin);
  std::int32_t candidate = newHead_[HashNew(new_.data() + n)];
  for (int depth = 0; depth < kNewChainDepth && candidate >= 0; ++depth) {
    const auto at = static_cast<std::uint64_t>(candidate);
    candidate = newPrev_[at & (kNewRing - 1)];
    if (n - at > kMaxDistance) break;
    // Where a gap or a filler was, the decoder holds other bytes than the new file's.
    std::size_t k = held_.size() - 1;
    while (k > 0 && held_[k].begin > at) --k;
    const Held& h = held_[k];
    if (at < h.begin || at >= h.end) continue;
    const std::uint64_t distance = here - (h.produced + (at - h.begin));
    if (distance > kMaxDistance) continue;
    std::uint32_t length = 0;
    const std::uint64_t limit = std::min<std::uint64_t>({left, kMaxNewLength, h.end - at});
    while (length < limit && new_[at + length] == new_[n + length]) ++length;
    if (length > best.length) best = {static_cast<std::uint32_t>(distance), length};
  }
  return best;
}

std::uint64_t Encoder::EmitOld(std::uint64_t o, std::uint64_t n, std::uint64_t length) {
  std::uint64_t done = 0;
  while (done < length) {
    newAt_ = n + done;
    BeforeCommand();
    const std::uint64_t from = o + done;
    if (from < base_ || from >= WindowEnd()) break;
    const std::int64_t d = static_cast<std::int64_t>(from) - PAsOldOffset();
    const std::uint32_t magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
    if (magnitude > kMaxDisplacement) break;
    std::uint64_t take = std::min<std::uint64_t>({length - done, kMaxOldLength, WindowEnd() - from});

    // Byte patches: gaps of 0 or 4 to 35 are written as they are; gaps of 1 to 3 and longer ones
    // are bridged with fillers (patches that put back the copied byte); where the bridge would cost
    // more than a new command, the command ends before the mismatch.
    patches_.clear();
    std::uint64_t q = 0;  // next patchable position, relative to the command's start
    for (std::uint64_t i = 0; i < take; ++i) {
      const std::uint8_t want = new_[n + done + i];
      const std::uint8_t have = old_[from + i];
      if (want == have) continue;
      if (i > 0 && plan_.newDataWithinCopies) {
        // Recent new data that holds the bytes from here on, where this copy would patch them.
        const std::uint64_t at = n + done + i;
        const NewCopy alt = LongestNewCopy(at, limit_ - at);
        if (alt.length >= kNewMinMatch) {
          std::uint64_t bits = 0;
          for (std::uint64_t j = i, r = q; j < std::min<std::uint64_t>(take, i + alt.length); ++j) {
            if (new_[n + done + j] == old_[from + j]) continue;
            bits += PatchBits(j - r);
            r = j + 1;
          }
          if (bits > kNewCopyBits + kResumeBits) {
            take = i;
            pendingAt_ = at;
            pending_ = alt;
            break;
          }
        }
      }
      std::uint64_t gap = i - q;
      const bool longGap = gap > 35;
      std::vector<BytePatch> bridge;
      while (gap > 35) {
        std::uint64_t g = 35;
        if (gap - 36 >= 1 && gap - 36 <= 3) g = 35 - (4 - (gap - 36));
        bridge.push_back({static_cast<std::uint8_t>(g), old_[from + i - gap + g]});
        gap -= g + 1;
      }
      while (gap >= 1 && gap <= 3) {
        bridge.push_back({0, old_[from + i - gap]});
        --gap;
      }
      if (bridge.size() > (longGap ? kLongGapFillers : kShortGapFillers) || patches_.size() + bridge.size() + 1 > 255) {
        if (i == 0) {
          take = 0;
        } else {
          take = i;
        }
        break;
      }
      patches_.insert(patches_.end(), bridge.begin(), bridge.end());
      stats_.fillers += bridge.size();
      patches_.push_back({static_cast<std::uint8_t>(gap), want});
      q = i + 1;
    }
    if (take == 0) {
      // The first byte itself differs and cannot be patched within this command's budget; a
      // one-byte copy with one patch is still valid.
      take = 1;
      patches_.assign(1, {0, new_[n + done]});
    }
    out_.Bits(1, 1);
    out_.Bits(0, 1);
    out_.Bits(d > 0 ? 1 : 0, 1);
    const unsigned widthClass = WidthClass(magnitude);
    out_.Bits(widthClass, 2);
    out_.Bits(magnitude, patch::kDisplacementBits[widthClass]);
    const auto l = static_cast<std::uint32_t>(take);
    const unsigned lengthClass = LengthClass(l);
    out_.Bits(lengthClass, 2);
    out_.Bits(l, patch::kLengthBits[lengthClass]);
    out_.Bits(patches_.empty() ? 0 : 1, 1);
    if (!patches_.empty()) {
      out_.Bits(static_cast<std::uint32_t>(patches_.size()), 8);
      for (const BytePatch& bp : patches_) {
        if (bp.gap == 0) {
          out_.Bits(0, 1);
        } else {
          out_.Bits(1, 1);
          out_.Bits(bp.gap - patch::kPatchGapBias, 5);
        }
      }
      for (const BytePatch& bp : patches_) out_.Bits(bp.value, 8);
      stats_.patches += patches_.size();
      ++stats_.patchedCopies;
    }
    s_.CopiedOld(static_cast<std::int32_t>(d), l);
    ++stats_.oldCopies;
    stats_.oldCopyBytes += l;
    done += take;
    if (pendingAt_ == n + done) {
      newAt_ = pendingAt_;
      EmitNew(pending_.distance, pending_.length);
      done += pending_.length;
      pendingAt_ = UINT64_MAX;
    }
    // One copy may run on through most of both files.
    if (pace_ && (unpaced_ += take) >= kPacePiece) {
      pace_(2 * unpaced_);
      unpaced_ = 0;
    }
  }
  return done;
}

std::uint64_t Encoder::EmitFillerCommand(std::uint64_t length) {
  BeforeCommand();
  if (fill_ > 0) {
    // A copy from old data of bytes that the window holds, as near P as they lie.
    const std::uint32_t l = static_cast<std::uint32_t>(std::min<std::uint64_t>({length, kMaxOldLength, fill_}));
    const std::int64_t from = std::clamp<std::int64_t>(s_.p, 0, static_cast<std::int64_t>(fill_ - l));
    const std::int64_t d = from - s_.p;
    const std::uint32_t magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
    if (magnitude <= kMaxDisplacement) {
      out_.Bits(1, 1);
      out_.Bits(0, 1);
      out_.Bits(d > 0 ? 1 : 0, 1);
      const unsigned widthClass = WidthClass(magnitude);
      out_.Bits(widthClass, 2);
      out_.Bits(magnitude, patch::kDisplacementBits[widthClass]);
      const unsigned lengthClass = LengthClass(l);
      out_.Bits(lengthClass, 2);
      out_.Bits(l, patch::kLengthBits[lengthClass]);
      out_.Bits(0, 1);
      s_.CopiedOld(static_cast<std::int32_t>(d), l);
      return l;
    }
  }
  if (s_.n == 0) {
    out_.Bits(0, 1);
    out_.Bits(0, 8);
    s_.Produced(1);
    return 1;
  }
  const std::uint32_t l = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, kMaxNewLength));
  out_.Bits(1, 1);
  out_.Bits(1, 1);
  out_.Bits(1, 15);
  out_.Bits(l, 8);
  s_.Produced(l);
  return l;
}

// The window holds old[base, base + 360,448) and moves 65,536 bytes ahead for every 65,536 bytes
// produced, so that unchanged data keeps its source between 131,072 and 196,608 bytes into the
// window. When the source lies further in (old data that the new file left out or that went to a
// compressed block), filler brings it back there: the window then holds what follows the source
// and, behind it, what the next edits may reach.
constexpr std::uint64_t kFillAbove = 212992;
constexpr std::uint64_t kFillTo = 196608;
// Each filler takes up to two entries of the new fork table.
constexpr std::size_t kMaxFillers = 4000;

void Encoder::PlaceFiller(std::uint64_t n, const Gap* gap) {
  std::uint64_t length = 0;
  if (plan_.placeFillers) {
    if (gap) {
      if (gap->old == 0 || result_.fillers.size() >= kMaxFillers) return;
      while (length < gap->old) length += EmitFillerCommand(gap->old - length);
    } else {
      const LongMatch* m = MatchAt(plan_.course, courseIndex_, n);
      if (!m || result_.fillers.size() >= kMaxFillers) return;
      const std::uint64_t o = m->old + (n - m->next);
      if (ended_ || o < NextBase() + kFillAbove) return;
      while (!ended_ && o >= NextBase() + kFillTo) length += EmitFillerCommand(kMaxOldLength);
    }
    result_.fillers.push_back({n, length});
  } else {
    if (nextFiller_ >= plan_.fillers.size() || plan_.fillers[nextFiller_].at != n) return;
    for (std::uint64_t left = plan_.fillers[nextFiller_++].length; left > 0;) left -= EmitFillerCommand(left);
  }
  BreakHeld(n, n);
}

std::vector<std::uint8_t> Encoder::Run() {
  out_.DrainTo(plan_.drain);
  const std::uint64_t total = old_.size();
  fill_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(kOldWindowSize, total));
  ended_ = kOldWindowSize >= total;
  remaining_ = total - fill_;
  s_.Begin(fill_, static_cast<std::uint32_t>(total));

  cost_->assign(new_.size() / kCostBlock + 1, 0);
  std::uint64_t n = 0;
  std::uint64_t nextReport = 1 << 22;
  std::uint64_t nextPace = kPacePiece, pacedAt = 0;
  std::size_t nextGap = 0;
  limit_ = gaps_.empty() ? new_.size() : gaps_[0].begin;
  while (n < new_.size()) {
    if (nextGap < gaps_.size() && n >= gaps_[nextGap].begin) {
      newAt_ = n;
      PlaceFiller(n, &gaps_[nextGap]);
      n = gaps_[nextGap].end;
      BreakHeld(gaps_[nextGap].begin, n);
      ++nextGap;
      limit_ = nextGap < gaps_.size() ? gaps_[nextGap].begin : new_.size();
      continue;
    }
    newAt_ = n;
    PlaceFiller(n);
    // A followed filler must fall on a position where a command starts.
    limit_ = nextGap < gaps_.size() ? gaps_[nextGap].begin : new_.size();
    if (!plan_.placeFillers && nextFiller_ < plan_.fillers.size()) {
      limit_ = std::min<std::uint64_t>(limit_, plan_.fillers[nextFiller_].at);
    }
    if (pace_ && n >= nextPace) {
      // The old data read lies in a window that moves about as fast as the new.
      pace_(2 * (n - pacedAt));
      pacedAt = n;
      nextPace = n + kPacePiece;
    }
    if (progress_ && n >= nextReport) {
      progress_(n, new_.size());
      nextReport = n + (1 << 22);
    }
    const Choice c = Choose(n);
    std::uint64_t covered = 0;
    if (c.kind == Choice::kOld) {
      covered = EmitOld(c.source, n, c.length);
    } else if (c.kind == Choice::kNew) {
      EmitNew(static_cast<std::uint32_t>(c.source), static_cast<std::uint32_t>(c.length));
      covered = c.length;
    }
    if (covered == 0) {
      EmitLiteral(new_[n]);
      covered = 1;
    }
    n += covered;
    if (out_.bitCount() > plan_.bitLimit) {
      result_.abandoned = true;
      break;
    }
  }
  if (progress_) progress_(n, new_.size());
  BeforeCommand();  // attributes the last command's bits
  return out_.Finish();
}

}  // namespace

DifferenceBlock EncodeDifference(std::span<const std::uint8_t> old, std::span<const std::uint8_t> next,
                                 const DifferencePlan& plan, const EncodeProgress& progress,
                                 const ReadPace& pace) {
  DifferenceBlock result;
  Encoder encoder(old, next, plan, result, progress, pace);
  result.body = encoder.Run();
  return result;
}

}  // namespace tools::maker
