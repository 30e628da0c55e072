/*
 * Checks that a private copy is cut off from its source and that only regular files are copied.
 * Each copy is made through OpenPrivateCopy and read back through the 16-bit file calls, and the
 * count of open handles must be 0 at the end of each case.
 */
#include "platform/kernel/private_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/kernel/handle_table.h"
#include "tests/support/test_machine.h"

namespace platform::kernel {
namespace {

using tests::TestMachine;

// The 7-byte buffer makes the text arrive in many short reads, so the position must carry over
// from one call to the next.
std::string ReadAll(HFILE file) {
  std::string text;
  char buffer[7];
  for (std::int32_t got; (got = _hread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// The copy holds the bytes seen while it was made, whatever happens to the file afterwards; with
// the temporary folder present it lies there without a name, and without it in memory.
TEST(PrivateCopy, ReadsGiveTheBytesSeenWhileCopyingWhateverBecomesOfTheFile) {
  for (const bool withTemp : {true, false}) {
    TestMachine machine;
    if (!withTemp) std::filesystem::remove_all(machine.Host("TEMP"));
    // With the tail the file has 200004 bytes, more than three chunks of 65536, so the copying
    // loop has to go round at least four times.
    const std::string content(200000, 'a');
    machine.Write("work/update", content + "tail");
    std::string seen;
    std::string error;
    const HFILE copy = OpenPrivateCopy(machine.Host("work/update"),
                                       [&](std::span<const std::uint8_t> bytes) { seen.append(bytes.begin(), bytes.end()); },
                                       error);
    ASSERT_NE(copy, HFILE_ERROR) << error;
    EXPECT_EQ(seen, content + "tail");
    // Rewritten in place, then removed: neither reaches the copy.
    std::ofstream(machine.Host("work/update"), std::ios::in | std::ios::out) << "changed";
    std::filesystem::remove(machine.Host("work/update"));
    if (withTemp) {
      EXPECT_TRUE(std::filesystem::is_empty(machine.Host("TEMP"))) << "the copy has a name";
    }

    // Taken before anything is read, while the shared position is still 0.
    const HFILE again = ReopenPrivateCopy(copy);
    ASSERT_NE(again, HFILE_ERROR);
    EXPECT_EQ(ReadAll(copy), content + "tail");
    EXPECT_EQ(_lclose(copy), 0);
    // Reading `copy` moved `again` to the end as well, so it has to seek back before it can read:
    // 200004 - 4 = 200000.
    EXPECT_EQ(_llseek(again, -4, 2), 200000);
    EXPECT_EQ(ReadAll(again), "tail");
    EXPECT_EQ(_hwrite(again, "x", 1), -1);  // for reading only
    EXPECT_EQ(_lclose(again), 0);
    EXPECT_EQ(OpenHandleCount(), 0);
  }
}

TEST(PrivateCopy, OnlyARegularFileThatCanBeReadIsCopied) {
  TestMachine machine;
  ::mkfifo(machine.Host("pipe").c_str(), 0600);
  std::filesystem::create_directories(machine.Host("folder"));
  // Nothing ever writes to the pipe, so an open that waited would hang here. `fed` shows that the
  // refusal comes before any byte is passed on.
  for (const char* name : {"missing", "pipe", "folder"}) {
    std::string error;
    bool fed = false;
    EXPECT_EQ(OpenPrivateCopy(machine.Host(name), [&](auto) { fed = true; }, error), HFILE_ERROR) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_FALSE(fed) << name;
  }
  EXPECT_EQ(ReopenPrivateCopy(HFILE{77}), HFILE_ERROR);
  EXPECT_EQ(OpenHandleCount(), 0);
}

}  // namespace
}  // namespace platform::kernel
