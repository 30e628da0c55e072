// Tests of the fork lists: growth, insert or merge, the 16-bit comparison and the exact quicksort.
#include "patch/fork_list.h"

#include <gtest/gtest.h>

#include <random>

#include "patch/patch_request.h"
#include "patch/patch_stream.h"

namespace patch {
namespace {

ForkEntry Fork(std::uint32_t type, std::uint16_t id, std::uint32_t checksum = 0, std::uint32_t flags = 0) {
  ForkEntry e;
  e.type = type;
  e.id = id;
  e.checksum = checksum;
  e.flags = flags;
  return e;
}

TEST(VersionMask, SixteenBitShiftWidenedWithSign) {
  EXPECT_EQ(VersionMask(0), 1u);
  EXPECT_EQ(VersionMask(14), 0x4000u);
  EXPECT_EQ(VersionMask(15), 0xFFFF8000u);
  EXPECT_EQ(VersionMask(16), 0u);
  EXPECT_EQ(VersionMask(31), 0u);
  EXPECT_EQ(VersionMask(33), 2u);  // & 31
}

TEST(ForkList, InsertOrMergeAndGrowth) {
  ForkList list;
  EXPECT_TRUE(list.InsertOrMerge(Fork(kDataForkType, 0, 7, 0x09), std::nullopt));
  EXPECT_TRUE(list.InsertOrMerge(Fork(kDataForkType, 0, 7, 0x02), std::nullopt));  // same key: dropped
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].flags, 0x09u);
  EXPECT_TRUE(list.InsertOrMerge(Fork(kDataForkType, 0, 7), 3));  // found: the bit is set in it
  EXPECT_EQ(list[0].flags, 0x09u | 8u);
  EXPECT_TRUE(list.InsertOrMerge(Fork(kDataForkType, 0, 8), 15));
  EXPECT_EQ(list[1].flags, 0xFFFF8000u);
  for (std::uint16_t id = 1; list.size() < 99; ++id) list.InsertOrMerge(Fork(kDataForkType, id), std::nullopt);
  EXPECT_EQ(list.room(), 100u);
  list.InsertOrMerge(Fork(kDataForkType, 500), std::nullopt);  // the hundredth entry
  EXPECT_EQ(list.room(), 200u);
  list.Finish();
  EXPECT_EQ(list.room(), 100u);
  EXPECT_EQ(list.FindByTypeAndId(kDataForkType, 500), std::optional<std::size_t>(99));
  EXPECT_FALSE(list.FindByTypeAndId(kDataForkType, 501));
}

TEST(CompareForks, SixteenBitDifferences) {
  // Types that agree in their last two characters compare as equal.
  EXPECT_EQ(CompareForks(Fork(0x41424344, 1), Fork(0x57584344, 5)), 0);
  // Low halves 0x0001 and 0x8002: 0x0001 - 0x8002 = 0x7FFF, positive, so the first sorts after.
  EXPECT_GT(CompareForks(Fork(0x00000001, 0), Fork(0x00008002, 0)), 0);
  EXPECT_LT(CompareForks(Fork(kDataForkType, 1), Fork(kDataForkType, 2)), 0);
  EXPECT_GT(CompareForks(Fork(kDataForkType, 0), Fork(kDataForkType, 0x8001)), 0);  // 0 - 0x8001 = 0x7FFF
}

// The quicksort written out from its description, on indices, as an independent check.
void ReferenceSort(std::vector<ForkEntry>& e, std::size_t lo, std::size_t hi) {
  while (hi - lo > 1) {
    const ForkEntry pivot = e[lo];
    std::size_t i = lo, j = hi;
    while (true) {
      i = i + 1;
      while (i < hi && CompareForks(e[i], pivot) < 0) i = i + 1;
      j = j - 1;
      while (j > lo && CompareForks(e[j], pivot) > 0) j = j - 1;
      if (i < j) {
        std::swap(e[i], e[j]);
        continue;
      }
      break;
    }
    if (j == lo) {
      lo = lo + 1;
      continue;
    }
    std::swap(e[lo], e[j]);
    if (hi - j - 1 > j - lo) {
      ReferenceSort(e, lo, j);
      lo = j + 1;
    } else {
      ReferenceSort(e, j + 1, hi);
      hi = j;
    }
  }
}

TEST(SortForks, EqualKeysEndWhereTheQuicksortLeavesThem) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    std::vector<ForkEntry> entries;
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) {
      // Few distinct keys, so that many compare equal; the checksum tells equal entries apart.
      entries.push_back(Fork(random() % 2 ? kDataForkType : 0x12344344, static_cast<std::uint16_t>(random() % 4),
                             static_cast<std::uint32_t>(i)));
    }
    std::vector<ForkEntry> expected = entries;
    ReferenceSort(expected, 0, expected.size());
    SortForks(entries);
    for (int i = 0; i < n; ++i) EXPECT_EQ(entries[i].checksum, expected[i].checksum) << round << " " << i;
  }
  // A fixed case: ids 3, 1, 2, 1' end as 1, 1', 2, 3 (two pivot exchanges put them so).
  std::vector<ForkEntry> e = {Fork(kDataForkType, 3, 0), Fork(kDataForkType, 1, 1), Fork(kDataForkType, 2, 2),
                              Fork(kDataForkType, 1, 3)};
  SortForks(e);
  EXPECT_EQ(e[0].checksum, 1u);
  EXPECT_EQ(e[1].checksum, 3u);
  EXPECT_EQ(e[2].checksum, 2u);
  EXPECT_EQ(e[3].checksum, 0u);
}

TEST(BlockTaken, SelectionRule) {
  struct Case {
    std::uint8_t flags;
    std::uint32_t oldMask, oldVersionMask, newVersionMask;
    bool taken;
  };
  const Case cases[] = {
      {0x02, 0, 1, 1, false},        // new version 1 only
      {0x01, 0, 1, 1, true},         // sequential compressed block
      {0x09, 4, 1, 1, false},        // difference for old version 2, rebuilding old version 0
      {0x09, 4, 4, 1, true},         // ... and old version 2
      {0x81, 0, 1, 0x80, true},      // 0x81 widens to bits 7 to 31
      {0x81, 0, 1, 0x40000, true},
      {0x80, 0, 1, 1, false},        // bit 0 clear
      {0x19, 0, 1, 1, false},        // bits 3 and 4: a difference with the last old mask, here 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockTaken(c.flags, c.oldMask, c.oldVersionMask, c.newVersionMask), c.taken) << int(c.flags);
  }
}

}  // namespace
}  // namespace patch
