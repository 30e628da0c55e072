// Tests of the fork table reader: signed counts, fields cut by the table's length, trailing bytes,
// and a visitor that stops the walk.
#include "patch/fork_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace patch {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a walk saw, in one line: "g<type>/<count>" for a group, "e<id>:<flags>@<bytesRead>" for an
// entry, then "=<bytes read>" or "!<error>".
std::string Walk(const Bytes& table, ForkTableKind kind, int stopAfter = -1) {
  ForkTableBytes source(table);
  std::string seen;
  int entries = 0;
  // Appended piece by piece, not "g" + std::to_string(...): GCC 12 warns falsely of overlapping
  // copies (-Wrestrict) in an optimised build.
  const auto group = [&](std::uint32_t type, std::int16_t count) {
    seen.append("g").append(std::to_string(type)).append("/").append(std::to_string(count)).append(" ");
  };
  const auto entry = [&](const ForkEntry& e, std::uint32_t bytesRead) {
    seen.append("e").append(std::to_string(e.id)).append(":").append(std::to_string(e.flags));
    seen.append("@").append(std::to_string(bytesRead)).append(" ");
    return ++entries != stopAfter;
  };
  const auto read = ReadForkTable(source, kind, {group, entry});
  if (read) return seen.append("=").append(std::to_string(*read));
  return seen.append("!").append(read.error());
}

TEST(ForkTable, ReadsAsTheEngineDoes) {
  // One group of type 7 with one old entry: id 3, mask 5, checksum 9.
  const Bytes oneOld = {1, 0, 7, 0, 0, 0, 1, 0, 3, 0, 5, 0, 0, 0, 9, 0, 0, 0};
  const Bytes trailing = {1, 0, 7, 0, 0, 0, 1, 0, 3, 0, 5, 0, 0, 0, 9, 0, 0, 0, 0xEE};
  const Bytes cut(oneOld.begin(), oneOld.end() - 1);
  struct Case {
    const char* what;
    Bytes table;
    ForkTableKind kind;
    std::string expected;
  };
  const Case cases[] = {
      {"one old entry", oneOld, ForkTableKind::kOld, "g7/1 e3:5@18 =18"},
      {"bytes after the last group mean nothing", trailing, ForkTableKind::kOld, "g7/1 e3:5@18 =18"},
      {"a negative group count is no group", {0xFF, 0xFF, 1, 2, 3}, ForkTableKind::kOld, "=2"},
      {"a negative entry count is no entry", {1, 0, 7, 0, 0, 0, 0x00, 0x80}, ForkTableKind::kNew, "g7/-32768 =8"},
      {"a new entry: 18 bytes, offset and size after the checksum",
       {1, 0, 7, 0, 0, 0, 1, 0, 4, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ForkTableKind::kNew,
       "g7/1 e4:6@26 =26"},
      {"cut inside the group count", {1}, ForkTableKind::kOld, "!the old fork table runs past its length"},
      {"cut inside a group header", {1, 0, 7, 0, 0}, ForkTableKind::kOld, "!the old fork table runs past its length"},
      {"cut inside an entry: what came before stands", cut, ForkTableKind::kOld,
       "g7/1 !the old fork table runs past its length"},
      {"an old entry is too short for a new table", oneOld, ForkTableKind::kNew,
       "g7/1 !the new fork table runs past its length"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.table, c.kind), c.expected) << c.what;
}

TEST(ForkTable, AVisitorStopsTheWalk) {
  // Two entries in one group; the walk ends after the first, at its end.
  const Bytes table = {1, 0, 7, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Walk(table, ForkTableKind::kOld, 1), "g7/2 e1:0@18 =18");
  EXPECT_EQ(Walk(table, ForkTableKind::kOld), "g7/2 e1:0@18 e2:0@28 =28");
}

}  // namespace
}  // namespace patch
