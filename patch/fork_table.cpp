// Walking a fork table; see fork_table.h.
#include "patch/fork_table.h"

#include <algorithm>
#include <optional>
#include <string>

namespace patch {

// Walks a fork table piece by piece, so that memory use does not grow with its length.
// ReadForkTable asks the source for exactly the next count, group header or entry, decodes it, and
// hands the result to the visitor before taking more. ForkTableBytes answers the same requests
// from memory.
std::string_view ForkTableName(ForkTableKind kind) {
  return kind == ForkTableKind::kOld ? "old fork table" : "new fork table";
}

bool ForkTableBytes::Take(std::span<std::uint8_t> out) {
  base::Bytes bytes;
  if (!reader_.ReadBytes(out.size(), bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

base::Result<std::uint32_t> ReadForkTable(ForkTableSource& source, ForkTableKind kind,
                                          const ForkTableVisitor& visitor) {
  const auto damaged = [kind] { return base::Error{"the " + std::string(ForkTableName(kind)) + " runs past its length"}; };
  // Holds the largest piece, an 18-byte new entry. Each take overwrites it, so a piece must be
  // decoded before the next is taken.
  std::uint8_t field[kNewForkEntrySize];
  std::uint32_t bytesRead = 0;
  // The next `size` bytes of the table as a cursor of their own.
  const auto take = [&](std::uint32_t size) -> std::optional<base::ByteReader> {
    if (!source.Take({field, size})) return std::nullopt;
    bytesRead += size;
    return base::ByteReader(base::Bytes(field, size));
  };

  auto count = take(kForkTableCountSize);
  std::int16_t groups = 0;
  if (!count || !count->ReadI16(groups)) return damaged();
  const std::uint32_t entrySize = kind == ForkTableKind::kOld ? kOldForkEntrySize : kNewForkEntrySize;
  for (std::int16_t g = 0; g < groups; ++g) {
    auto header = take(kForkGroupHeaderSize);
    std::uint32_t type = 0;
    std::int16_t entries = 0;
    if (!header || !header->ReadU32(type) || !header->ReadI16(entries)) return damaged();
    // The count goes out as stored, even when negative and no entry follows.
    if (visitor.group) visitor.group(type, entries);
    for (std::int16_t e = 0; e < entries; ++e) {
      auto in = take(entrySize);
      ForkEntry entry;
      entry.type = type;
      if (!in || !in->ReadU16(entry.id) || !in->ReadU32(entry.flags) || !in->ReadU32(entry.checksum)) return damaged();
      if (kind == ForkTableKind::kNew && (!in->ReadU32(entry.offset) || !in->ReadU32(entry.size))) return damaged();
      // Unlike `group`, `entry` must be set. Stopping at the first old entry of the first group
      // returns 2 + 6 + 10 = 18.
      if (!visitor.entry(entry, bytesRead)) return bytesRead;
    }
  }
  return bytesRead;
}

}  // namespace patch
