// Long matches: the old file's 32-byte strings at every stride-th position go into a hash table;
// the new file is scanned with a rolling hash of its 32-byte strings at every position, and each
// hit is grown backwards and forwards to the full extent of the match. Inside a match the scan
// jumps to its end, so the unchanged stretches of a pair cost little more than their comparison.
#include "tools/maker/difference_encoder_matches.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tools::maker {

namespace {

constexpr std::uint64_t kSeed = 32;
constexpr std::uint64_t kMultiplier = 0x100000001B3ull;
constexpr unsigned kProbes = 4;
constexpr std::uint64_t kEmpty = UINT64_MAX;
// At most this many sampled positions, so the table stays small whatever the old file's size (two
// slots of 8 bytes a sample: 128 MiB at most).
constexpr std::uint64_t kMaxSamples = 1u << 23;
// A match this long shows the course of the old data through the new file.
constexpr std::uint64_t kSolid = 4096;
// About the bytes read between two calls of a pace.
constexpr std::uint64_t kPacePiece = 4u << 20;
// What a probe of the old file at a random place may map in: a page fault maps the cached pages
// around the one read (64 KiB by default), or the whole large folio of the cache that holds it (up
// to 2 MiB). Counted as a quarter of the largest, which keeps the peak within about 100 MiB of the
// bound on a 1 GiB pair at little cost to the scan.
constexpr std::uint64_t kProbePage = 512u << 10;

std::uint64_t HashOf(const std::uint8_t* p) {
  std::uint64_t h = 0;
  for (std::uint64_t i = 0; i < kSeed; ++i) h = h * kMultiplier + p[i];
  return h;
}

// A slot holds the sample's position in its low 32 bits and 32 other bits of its hash above them,
// so that a probe reads the old file only where the string is likely the same: a probe that reads
// it at a random place maps in a page there, and where the files have little in common the scan
// would probe (and map in) most of the old file.
std::uint64_t CheckOf(std::uint64_t hash) { return (hash * 0xC2B2AE3D27D4EB4Full) >> 32 << 32; }

class Table {
 public:
  Table(std::span<const std::uint8_t> old, std::uint64_t stride, const ReadPace& pace) : old_(old) {
    const std::uint64_t samples = old.size() >= kSeed ? (old.size() - kSeed) / stride + 1 : 0;
    bits_ = 4;
    while ((1ull << bits_) < 2 * samples) ++bits_;
    slots_.assign(1ull << bits_, kEmpty);
    // The slots are spread over a table far larger than the caches: each is fetched a few
    // samples before it is filled.
    constexpr std::uint64_t kAhead = 8;
    std::array<std::uint64_t, kAhead> hashes{};
    for (std::uint64_t r = 0; r < kAhead && r * stride + kSeed <= old.size(); ++r) {
      hashes[r] = HashOf(old.data() + r * stride);
    }
    for (std::uint64_t at = 0, r = 0; at + kSeed <= old.size(); at += stride, r = (r + 1) % kAhead) {
      if (at % kPacePiece < stride && at > 0 && pace) pace(kPacePiece);
      const std::uint64_t hash = hashes[r], home = Slot(hash);
      if (const std::uint64_t later = at + kAhead * stride; later + kSeed <= old.size()) {
        hashes[r] = HashOf(old.data() + later);
        __builtin_prefetch(&slots_[Slot(hashes[r])]);
      }
      for (unsigned k = 0; k < kProbes; ++k) {
        std::uint64_t& s = slots_[(home + k) & Mask()];
        if (s == kEmpty) {
          s = CheckOf(hash) | at;
          break;
        }
      }
    }
  }
  // The old file's places that the probes have read, each from a page of its own as likely as not.
  std::uint64_t probes() const { return probes_; }
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[Slot(hash)]); }
  template <typename Visit>
  void ForEach(std::uint64_t hash, const std::uint8_t* string, Visit visit) const {
    const std::uint64_t home = Slot(hash), check = CheckOf(hash);
    for (unsigned k = 0; k < kProbes; ++k) {
      const std::uint64_t s = slots_[(home + k) & Mask()];
      if (s == kEmpty) return;
      if ((s & ~0xFFFFFFFFull) != check) continue;
      const std::uint64_t at = s & 0xFFFFFFFFull;
      ++probes_;
      if (std::memcmp(old_.data() + at, string, kSeed) == 0) visit(at);
    }
  }

 private:
  std::uint64_t Mask() const { return (1ull << bits_) - 1; }
  std::uint64_t Slot(std::uint64_t hash) const { return (hash * 0x9E3779B97F4A7C15ull) >> (64 - bits_); }

  std::span<const std::uint8_t> old_;
  unsigned bits_;
  std::vector<std::uint64_t> slots_;
  mutable std::uint64_t probes_ = 0;
};

std::uint64_t Forward(std::span<const std::uint8_t> a, std::uint64_t i, std::span<const std::uint8_t> b,
                      std::uint64_t j, const ReadPace& pace) {
  const std::uint64_t limit = std::min(a.size() - i, b.size() - j);
  std::uint64_t n = 0;
  while (n + 8 <= limit) {
    // A match may run through most of both files.
    if (n % kPacePiece == 0 && n > 0 && pace) pace(2 * kPacePiece);
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i + n, 8);
    std::memcpy(&y, b.data() + j + n, 8);
    if (x != y) return n + static_cast<std::uint64_t>(__builtin_ctzll(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[i + n] == b[j + n]) ++n;
  return n;
}

}  // namespace

std::vector<LongMatch> FindLongMatches(std::span<const std::uint8_t> old, std::span<const std::uint8_t> next,
                                       const std::vector<LongMatch>* course, bool* ambiguous,
                                       const ReadPace& pace) {
  if (ambiguous) *ambiguous = false;
  std::vector<LongMatch> matches;
  if (old.size() < kSeed || next.size() < kSeed) return matches;
  const std::uint64_t stride = std::max<std::uint64_t>(16, (old.size() + kMaxSamples - 1) / kMaxSamples);
  const Table table(old, stride, pace);

  std::uint64_t power = 1;  // kMultiplier to the power kSeed - 1
  for (std::uint64_t i = 1; i < kSeed; ++i) power *= kMultiplier;

  std::uint64_t n = 0, covered = 0;  // new bytes before `covered` belong to a match already
  std::int64_t lastDelta = 0;
  bool haveDelta = false;
  // The distance of the last solid match: where the old data runs through the new file, which the
  // short matches of an insertion's own bytes say nothing about.
  std::int64_t courseDelta = 0;
  // Where the course has the old data at new position n: inside a course match, its own place;
  // after one, where it ended (the old data goes on there once an insertion is over).
  std::size_t courseIndex = 0;
  const auto expected = [&](std::uint64_t at) -> std::int64_t {
    const std::vector<LongMatch>& c = *course;
    while (courseIndex + 1 < c.size() && c[courseIndex + 1].next <= at) ++courseIndex;
    const LongMatch& m = c[courseIndex];
    if (at < m.next) return static_cast<std::int64_t>(m.old) - static_cast<std::int64_t>(m.next - at);
    return static_cast<std::int64_t>(m.old + std::min(m.length, at - m.next));
  };
  std::uint64_t h = HashOf(next.data());
  // The hash kAhead positions further, whose slot is fetched while the scan gets there.
  constexpr std::uint64_t kAhead = 16;
  std::uint64_t ahead = next.size() >= kAhead + kSeed ? HashOf(next.data() + kAhead) : 0;
  struct Candidate {
    std::uint64_t old, length;
  };
  std::vector<Candidate> candidates;
  std::uint64_t pacedAt = 0, pacedProbes = 0;
  while (n + kSeed <= next.size()) {
    // The scan reads the new file in order, and the old file at every place that its probes try.
    if (const std::uint64_t read = (n - pacedAt) + (table.probes() - pacedProbes) * kProbePage;
        read >= kPacePiece && pace) {
      pace(read);
      pacedAt = n;
      pacedProbes = table.probes();
    }
    std::uint64_t bestOld = 0, bestLength = 0;
    bool onDiagonal = false;
    candidates.clear();
    table.ForEach(h, next.data() + n, [&](std::uint64_t o) {
      if (onDiagonal) return;
      const std::uint64_t length = Forward(old, o, next, n, pace);
      if (haveDelta && static_cast<std::int64_t>(o) - static_cast<std::int64_t>(n) == lastDelta) {
        onDiagonal = true;
        bestOld = o;
        bestLength = length;
      } else {
        candidates.push_back({o, length});
      }
    });
    if (!onDiagonal) {
      for (const Candidate& c : candidates) bestLength = std::max(bestLength, c.length);
    }
    if (!onDiagonal && bestLength >= kSolid) {
      // A stretch the old file holds more than once: every copy has a sample within one stride of
      // n, and of the copies that match about as far the one nearest the course wins. The first
      // copy found may lie far behind the old window, which can never come back to it, and the
      // course would be lost for the rest of the file. (A short match needs no such care: the
      // scan goes on right after it and finds the copy that matches further on its own.)
      std::uint64_t g = h;
      for (std::uint64_t j = 1; j < stride && n + j + kSeed <= next.size(); ++j) {
        g = (g - next[n + j - 1] * power) * kMultiplier + next[n + j - 1 + kSeed];
        table.ForEach(g, next.data() + n + j, [&](std::uint64_t o) {
          if (o < j) return;
          for (const Candidate& c : candidates) {
            if (c.old == o - j) return;
          }
          const std::uint64_t length = Forward(old, o - j, next, n, pace);
          if (length >= kSeed) candidates.push_back({o - j, length});
        });
      }
      for (const Candidate& c : candidates) bestLength = std::max(bestLength, c.length);
      const std::int64_t want = course && !course->empty() ? expected(n) : static_cast<std::int64_t>(n) + courseDelta;
      std::uint64_t nearest = UINT64_MAX;
      std::size_t near = 0;
      for (const Candidate& c : candidates) {
        if (c.length < bestLength - bestLength / 4) continue;
        ++near;
        const std::int64_t off = static_cast<std::int64_t>(c.old) - want;
        const auto distance = static_cast<std::uint64_t>(off < 0 ? -off : off);
        if (distance < nearest) {
          nearest = distance;
          bestOld = c.old;
          bestLength = c.length;
        }
      }
      if (ambiguous && near > 1 && bestLength >= kSolid) *ambiguous = true;
    } else if (!onDiagonal) {
      for (const Candidate& c : candidates) {
        if (c.length == bestLength) {
          bestOld = c.old;
          break;
        }
      }
    }
    if (bestLength > 0) {
      std::uint64_t back = 0;
      while (n - back > covered && bestOld - back > 0 && old[bestOld - back - 1] == next[n - back - 1]) ++back;
      const std::uint64_t length = back + bestLength;
      if (length >= kLongMatchMin) {
        matches.push_back({n - back, bestOld - back, length});
        lastDelta = static_cast<std::int64_t>(bestOld) - static_cast<std::int64_t>(n);
        haveDelta = true;
        if (length >= kSolid) courseDelta = lastDelta;
        covered = n + bestLength;
        n = covered;
        if (n + kSeed <= next.size()) h = HashOf(next.data() + n);
        if (n + kAhead + kSeed <= next.size()) ahead = HashOf(next.data() + n + kAhead);
        continue;
      }
    }
    if (n + kSeed >= next.size()) break;
    h = (h - next[n] * power) * kMultiplier + next[n + kSeed];
    if (n + kAhead + kSeed < next.size()) {
      ahead = (ahead - next[n + kAhead] * power) * kMultiplier + next[n + kAhead + kSeed];
      table.Prefetch(ahead);
    }
    ++n;
  }
  return matches;
}

std::vector<LongMatch> Anchors(std::span<const std::uint8_t> next, const std::vector<LongMatch>& all,
                               std::uint64_t least) {
  std::vector<LongMatch> matches;
  for (const LongMatch& m : all) {
    // Judged without the ends, where a match grown backwards and forwards takes in a few bytes
    // that its repeating middle does not have.
    const std::uint8_t* p = next.data() + m.next + 16;
    const std::uint64_t middle = m.length - 32;
    bool repeats = false;
    for (std::uint64_t period = 1; period <= 8 && !repeats; ++period) {
      repeats = std::memcmp(p, p + period, middle - period) == 0;
    }
    if (!repeats) matches.push_back(m);
  }

  // Groups: consecutive matches whose distances differ by at most a small edit.
  constexpr std::int64_t kNear = 65536;
  const auto delta = [](const LongMatch& m) { return static_cast<std::int64_t>(m.old) - static_cast<std::int64_t>(m.next); };
  struct Group {
    std::size_t first, last;  // [first, last) of matches
    std::uint64_t oldBegin, oldEnd, bytes;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const LongMatch& m = matches[i];
    if (groups.empty() || std::abs(delta(m) - delta(matches[i - 1])) > kNear) {
      groups.push_back({i, i, m.old, m.old, 0});
    }
    Group& g = groups.back();
    g.last = i + 1;
    g.oldBegin = std::min(g.oldBegin, m.old);
    g.oldEnd = std::max(g.oldEnd, m.old + m.length);
    g.bytes += m.length;
  }

  // The heaviest chain of groups that goes forward in the old file as it goes forward in the new
  // one: the course of the old data that the window can follow. A group off that course (a block
  // copied from far behind or far ahead, a common table) is left out, for the window cannot come
  // back from it.
  std::vector<std::uint64_t> ends;
  for (const Group& g : groups) ends.push_back(g.oldEnd);
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<std::pair<std::uint64_t, std::size_t>> tree(ends.size() + 1, {0, SIZE_MAX});  // best chain ending at or before
  const auto query = [&](std::uint64_t oldBegin) {
    std::pair<std::uint64_t, std::size_t> best{0, SIZE_MAX};
    for (std::size_t i = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), oldBegin + kNear) - ends.begin());
         i > 0; i -= i & (~i + 1)) {
      best = std::max(best, tree[i]);
    }
    return best;
  };
  std::vector<std::uint64_t> score(groups.size());
  std::vector<std::size_t> before(groups.size());
  std::pair<std::uint64_t, std::size_t> top{0, SIZE_MAX};
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const auto [s, from] = query(groups[k].oldBegin);
    score[k] = s + groups[k].bytes;
    before[k] = from;
    top = std::max(top, {score[k], k});
    for (std::size_t i = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), groups[k].oldEnd) - ends.begin()) + 1;
         i <= ends.size(); i += i & (~i + 1)) {
      tree[i] = std::max(tree[i], {score[k], k});
    }
  }
  std::vector<std::size_t> chain;
  for (std::size_t k = top.second; k != SIZE_MAX; k = before[k]) chain.push_back(k);
  std::reverse(chain.begin(), chain.end());

  std::vector<LongMatch> kept;
  for (const std::size_t k : chain) {
    if (groups[k].bytes < least) continue;
    kept.insert(kept.end(), matches.begin() + static_cast<std::ptrdiff_t>(groups[k].first),
                matches.begin() + static_cast<std::ptrdiff_t>(groups[k].last));
  }
  return kept;
}

}  // namespace tools::maker
