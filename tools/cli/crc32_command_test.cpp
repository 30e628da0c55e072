// Tests of `uqarn-tool crc32`: the built tool is run as a process on files written here, and its
// output, messages and exit status are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tools::cli {
namespace {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

  // Runs uqarn-tool with `args`, standard output and error captured in files; no shell involved.
  ToolRun RunTool(const std::vector<std::string>& args) {
    const std::filesystem::path out = dir_ / "stdout.txt";
    const std::filesystem::path err = dir_ / "stderr.txt";
    std::vector<char*> argv;
    std::string tool = UQARN_TOOL_PATH;
    argv.push_back(tool.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) {
        ::_exit(127);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ToolRun run;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
      run.status = WEXITSTATUS(wstatus);
    }
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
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
  EXPECT_NE(run.err.find(missing + ": No such file or directory"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(folder + ": Is a directory"), std::string::npos) << run.err;
}

TEST_F(Crc32CommandTest, NeedsAtLeastOneFile) {
  const ToolRun run = RunTool({"crc32"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tools::cli
