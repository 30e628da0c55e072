// Fork lists: insert or merge, lookup, comparison and the quicksort.
#include "patch/fork_list.h"

#include <new>
#include <utility>

#include "patch/patch_request.h"

namespace patch {

bool ForkList::InsertOrMerge(const ForkEntry& entry, std::optional<std::int32_t> bit) {
  for (ForkEntry& existing : entries_) {
    if (existing.type == entry.type && existing.id == entry.id && existing.checksum == entry.checksum) {
      if (bit) existing.flags |= VersionMask(*bit);
      return true;
    }
  }
  ForkEntry copy = entry;
  if (bit) copy.flags |= VersionMask(*bit);
  try {
    entries_.push_back(copy);
    if (entries_.size() >= room_) {
      room_ += kForkListStep;
      entries_.reserve(room_);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ForkList::Finish() {
  entries_.shrink_to_fit();
  room_ = entries_.size();
  SortForks(entries_);
}

std::optional<std::size_t> ForkList::FindByTypeAndId(std::uint32_t type, std::uint16_t id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].type == type && entries_[i].id == id) return i;
  }
  return std::nullopt;
}

std::int16_t CompareForks(const ForkEntry& a, const ForkEntry& b) {
  if (a.type == b.type) return static_cast<std::int16_t>(static_cast<std::uint16_t>(a.id - b.id));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((a.type & 0xFFFF) - (b.type & 0xFFFF)));
}

namespace {

// [lo, hi): the pivot is entry lo; i runs up over entries below it, j down over entries above it.
// The smaller side is sorted first by recursion, the other side by the loop.
void SortRange(std::span<ForkEntry> e, std::size_t lo, std::size_t hi) {
  while (hi - lo > 1) {
    const ForkEntry& pivot = e[lo];  // never moved while the range is partitioned
    std::size_t i = lo;
    std::size_t j = hi;
    for (;;) {
      do ++i; while (i < hi && CompareForks(e[i], pivot) < 0);
      do --j; while (j > lo && CompareForks(e[j], pivot) > 0);
      if (i >= j) break;
      std::swap(e[i], e[j]);
    }
    if (j == lo) {
      ++lo;
      continue;
    }
    std::swap(e[lo], e[j]);
    if (hi - j - 1 > j - lo) {
      SortRange(e, lo, j);
      lo = j + 1;
    } else {
      SortRange(e, j + 1, hi);
      hi = j;
    }
  }
}

}  // namespace

void SortForks(std::span<ForkEntry> entries) { SortRange(entries, 0, entries.size()); }

}  // namespace patch
