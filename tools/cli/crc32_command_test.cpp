// Tests of `uqarn-tool crc32`: the built tool is run as a process on files written here, and its
// output, messages and exit status are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

using ToolRun = ::tests::ProgramRun;

class Crc32CommandTest : public ::tests::ToolTest {};

TEST_F(Crc32CommandTest, PrintsEachFileLikeTheUsualChecksumTools) {
  const std::string digits = Write("digits.txt", "123456789");
  const std::string empty = Write("empty", "");
  // Larger than one read chunk, so the running register is carried across reads.
  const std::string large = Write("large.bin", std::string(600 * 1024, 'a'));

  const ToolRun one = RunTool({"crc32", digits});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, "cbf43926  " + digits + "\n");
  EXPECT_EQ(one.err, "");

  const ToolRun several = RunTool({"crc32", digits, empty, large});
  EXPECT_EQ(several.status, 0);
  EXPECT_EQ(several.out, "cbf43926  " + digits + "\n" +     //
                             "00000000  " + empty + "\n" +  // nothing fed
                             "775b17a9  " + large + "\n");  // 614,400 times 'a', from zlib's crc32
}

TEST_F(Crc32CommandTest, AFileThatCannotBeReadIsNamedAndTheOthersStillPrinted) {
  const std::string digits = Write("digits.txt", "123456789");
  const std::string missing = (dir_ / "missing.txt").string();
  const std::string folder = dir_.string();  // opens, but reading it fails

  const ToolRun run = RunTool({"crc32", missing, digits, folder});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "cbf43926  " + digits + "\n");
  EXPECT_NE(run.err.find("uqarn-tool crc32: " + missing + ": cannot be read: No such file or directory"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("uqarn-tool crc32: " + folder + ": cannot be read: Is a directory"), std::string::npos)
      << run.err;
}

TEST_F(Crc32CommandTest, NeedsAtLeastOneFile) {
  const ToolRun run = RunTool({"crc32"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tools::cli
