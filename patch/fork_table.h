// The reader of the two fork tables of an update file (patch blocks 1 and 2): the one set of rules
// by which the patch engine, `uqarn-tool inspect` and the fuzz target walk them. What the entries
// mean for a rebuild (the masks, the lists they fill) is the engine's, not this file's.
//
// Layout, little-endian:
//   2   the number of groups, a signed 16-bit count: a negative one reads as no group
//   per group:
//     4   the fork type ("<df>" for the data fork)
//     2   the number of entries, signed like the group count
//     per entry, old table (10 bytes): 2 id, 4 version mask, 4 CRC-32 of the content
//     per entry, new table (18 bytes): 2 id, 4 flags, 4 CRC-32, 4 offset in the output, 4 size
// Bytes after the last group mean nothing. A field that the table's length does not hold is an
// error: the runtime read on past the length, we refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/byte_reader.h"
#include "base/result.h"
#include "patch/fork_list.h"

namespace patch {

enum class ForkTableKind { kOld, kNew };

inline constexpr std::uint32_t kForkTableCountSize = 2;
inline constexpr std::uint32_t kForkGroupHeaderSize = 6;
inline constexpr std::uint32_t kOldForkEntrySize = 10;
inline constexpr std::uint32_t kNewForkEntrySize = 18;

// "old fork table" or "new fork table", as messages name them.
std::string_view ForkTableName(ForkTableKind kind);

// Where a table's bytes come from, in order: the engine reads them through the file layer in small
// pieces, so that a long table is never held whole; the inspector and the fuzz target hold it.
class ForkTableSource {
 public:
  virtual ~ForkTableSource() = default;
  // Fills `out` with the table's next bytes; false when the table ends first.
  virtual bool Take(std::span<std::uint8_t> out) = 0;
};

// A table held whole in memory.
class ForkTableBytes final : public ForkTableSource {
 public:
  explicit ForkTableBytes(base::Bytes table) : reader_(table) {}
  bool Take(std::span<std::uint8_t> out) override;

 private:
  base::ByteReader reader_;
};

struct ForkTableVisitor {
  // Before the entries of each group (may be left empty).
  std::function<void(std::uint32_t type, std::int16_t count)> group;
  // Each entry, with the table's bytes read up to its end. An old entry's version mask is in
  // `flags`; its offset and size are 0. False stops the walk (a cancel, a full list).
  std::function<bool(const ForkEntry& entry, std::uint32_t bytesRead)> entry;
};

// Walks the table from its first byte, group by group and entry by entry in their stored order.
// The value is the number of bytes read: to the end of the last group, or of the entry at which the
// visitor stopped. An error ("the new fork table runs past its length") when the table ends inside
// a field; what was visited until then stands.
base::Result<std::uint32_t> ReadForkTable(ForkTableSource& source, ForkTableKind kind,
                                          const ForkTableVisitor& visitor);

}  // namespace patch
