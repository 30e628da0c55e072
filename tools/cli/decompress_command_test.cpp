// Tests of `uqarn-tool compress` and `uqarn-tool decompress`, run as processes on files written
// here: a round trip, and a damaged stream that names the engine's status and writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tools::cli {
namespace {

using ToolRun = ::tests::ProgramRun;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DecompressCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("decompress_command_" + std::to_string(::getpid()) + "_" +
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
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs uqarn-tool with `args` (no shell), its output captured.
  ToolRun RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{UQARN_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return ::tests::RunProgram(argv);
  }

  std::filesystem::path dir_;
};

TEST_F(DecompressCommandTest, RoundTrip) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 977) + " of the file\n";
  const std::string in = Write("in.txt", text);
  ASSERT_EQ(RunTool({"compress", in, Path("in.q")}).status, 0);
  const std::string stream = ReadAll(Path("in.q"));
  EXPECT_EQ(stream.size() % 2, 0u);
  EXPECT_LT(stream.size(), text.size() / 4);
  ASSERT_EQ(RunTool({"decompress", Path("in.q"), Path("out.txt")}).status, 0);
  EXPECT_EQ(ReadAll(Path("out.txt")), text);
}

TEST_F(DecompressCommandTest, DamagedStreamNamesTheStatusAndLeavesNoOutput) {
  struct Case {
    const char* what;
    std::string stream;
    std::string message;
  };
  const Case cases[] = {
      // The unit 0x0003: BFINAL 1, BTYPE 1 (fixed codes).
      {"fixed block", std::string("\x00\x03", 2), "damaged stream: block type 1 or 3 (status -9)"},
      {"empty file", "", "(status -10)"},
      // A stored block of 100 bytes with only 2 of them present.
      {"cut short", std::string("\x00\x01\x00\x64\xFF\x9B\x62\x61", 8), "(status -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Write("bad.q", c.stream);
    const ToolRun run = RunTool({"decompress", in, Path("out.bin")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Nothing but the input is left in the folder: no output, no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
  }
}

TEST_F(DecompressCommandTest, MissingInput) {
  const ToolRun run = RunTool({"decompress", Path("missing.q"), Path("out.bin")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tools::cli
