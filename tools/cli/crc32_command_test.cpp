// Tests of `uqarn-tool crc32`: the built tool is run as a process on files written here, and its
// output, messages and exit status are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tools::cli {
namespace {

using ToolRun = ::tests::ProgramRun;

class Crc32CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("crc32_command_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Runs uqarn-tool with `args`, standard output and error captured; no shell involved.
  ToolRun RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{UQARN_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return ::tests::RunProgram(argv);
  }

  std::filesystem::path dir_;
};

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
