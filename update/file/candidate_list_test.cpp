// The candidate list: its growth rule and the copy into a caller's buffer.
#include "update/file/candidate_list.h"

#include <gtest/gtest.h>

#include <string>

namespace update {
namespace {

TEST(CandidateList, GrowsByAnEighthOfTheCountWithinFourAndTenTwentyFour) {
  CandidateList list;
  std::vector<std::size_t> capacities;  // after each append whose capacity changed
  for (int i = 0; i < 20000; ++i) {
    const std::size_t before = list.Capacity();
    list.Append("C:\\F" + std::to_string(i));
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  ASSERT_GE(capacities.size(), 6u);
  EXPECT_EQ(capacities[0], 1u);  // the first allocation holds exactly what is needed
  EXPECT_EQ(capacities[1], 5u);  // 1 + at least 4
  EXPECT_EQ(capacities[2], 9u);
  for (std::size_t i = 1; i < capacities.size(); ++i) {
    const std::size_t count = capacities[i - 1];  // the count when the capacity was exceeded
    const std::size_t step = std::min<std::size_t>(std::max<std::size_t>(count / 8, 4), 1024);
    EXPECT_EQ(capacities[i], capacities[i - 1] + step) << "at count " << count;
  }
  EXPECT_EQ(capacities.back() - capacities[capacities.size() - 2], 1024u);  // the step stops at 1024
  EXPECT_EQ(list.Count(), 20000u);
  EXPECT_EQ(list.Entry(19999), "C:\\F19999");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 0u);
}

TEST(CandidateList, CopiesAnEntryCutToTheBuffer) {
  CandidateList list;
  list.Append("C:\\APP\\EDIT.EXE");
  char big[32];
  ASSERT_TRUE(list.CopyEntry(0, big));
  EXPECT_STREQ(big, "C:\\APP\\EDIT.EXE");
  char small[8] = "xxxxxxx";
  ASSERT_TRUE(list.CopyEntry(0, small));
  EXPECT_STREQ(small, "C:\\APP\\");  // size minus one characters and a NUL
  EXPECT_FALSE(list.CopyEntry(1, big));
  EXPECT_STREQ(big, "C:\\APP\\EDIT.EXE");  // untouched
}

}  // namespace
}  // namespace update
