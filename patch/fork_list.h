// Fork entries and the two fork lists of the patch engine: growth in steps of 100, insert or merge,
// the lookup by type and id, and the quicksort whose order is part of the format.
//
// Entries that compare as equal keep whatever order this exact quicksort leaves them in, and the
// comparison looks only at the low 16 bits of two different types; both are reproduced as they are,
// because the difference decoder walks the lists in this order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace patch {

// "<df>", the data fork, with its first character in the most significant byte.
inline constexpr std::uint32_t kDataForkType = 0x3C64663E;

// Bits of ForkEntry::flags.
//   old list: bits 0-23 the old versions with this content, 24-26 never a source, 27 cleared
//   new list: bits 0-2 the new versions, 3 not written, 4 selected, 31 written
inline constexpr std::uint32_t kForkVersionBits = 0x00FFFFFF;
inline constexpr std::uint32_t kForkNewVersionBits = 0x07;
inline constexpr std::uint32_t kForkNotWritten = 0x08;
inline constexpr std::uint32_t kForkSelected = 0x10;
inline constexpr std::uint32_t kForkNoSource = 0x07000000;
inline constexpr std::uint32_t kForkBit27 = 0x08000000;
inline constexpr std::uint32_t kForkWritten = 0x80000000;

struct ForkEntry {
  std::uint32_t flags = 0;
  std::uint32_t type = kDataForkType;
  std::uint16_t id = 0;
  std::uint32_t offset = 0;  // in the old file (old list) or the output file (new list)
  std::uint32_t size = 0;
  std::uint32_t checksum = 0;  // CRC-32 of the content
};

inline constexpr std::size_t kForkListStep = 100;

// A list under construction has room for a multiple of 100 entries; a finished one is shrunk to its
// count and sorted.
class ForkList {
 public:
  ForkList() { entries_.reserve(kForkListStep); }

  // Adds the entry unless one with the same type, id and checksum is there already; with a bit,
  // sets VersionMask(bit) in the new or the found entry. False when the list cannot grow.
  bool InsertOrMerge(const ForkEntry& entry, std::optional<std::int32_t> bit);
  // Shrinks to the count and sorts.
  void Finish();

  std::optional<std::size_t> FindByTypeAndId(std::uint32_t type, std::uint16_t id) const;

  std::size_t size() const { return entries_.size(); }
  std::size_t room() const { return room_; }
  bool empty() const { return entries_.empty(); }
  ForkEntry& operator[](std::size_t i) { return entries_[i]; }
  const ForkEntry& operator[](std::size_t i) const { return entries_[i]; }
  std::span<ForkEntry> entries() { return entries_; }
  std::span<const ForkEntry> entries() const { return entries_; }

 private:
  std::vector<ForkEntry> entries_;
  std::size_t room_ = kForkListStep;
};

// The sort key: the id difference for equal types, else the difference of the types' low halves,
// both in 16-bit two's complement. Negative sorts `a` first.
std::int16_t CompareForks(const ForkEntry& a, const ForkEntry& b);

// The engine's quicksort over [0, entries.size()).
void SortForks(std::span<ForkEntry> entries);

}  // namespace patch
