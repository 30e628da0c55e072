// Tests of `uqarn-tool make`, `apply` and `inspect` of update files: the built tool is run as a
// process, and its files, messages and exit statuses are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_test.h"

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

// Runs the tool through files rather than pipes, so that a limit on the size of files it writes
// can be set in the child alone.
class MakeApplyCommandTest : public ::tests::ToolTest {
 protected:
  // fileSizeLimit: when not 0, the tool may write no file larger (past it, SIGXFSZ, which the tool
  // must ignore so that the write fails instead).
  ToolRun RunTool(std::vector<std::string> args, rlim_t fileSizeLimit = 0) {
    const std::filesystem::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    std::string tool = UQARN_TOOL_PATH;
    std::vector<char*> argv{tool.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
      if (fileSizeLimit != 0) {
        const struct rlimit limit {fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ToolRun run;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
  }
};

TEST_F(MakeApplyCommandTest, MakeApplyAndInspect) {
  std::mt19937 random(5);
  std::string v1(200000, '\0');
  for (char& c : v1) c = static_cast<char>(random() % 7);
  std::string v2 = v1;
  v2.insert(5000, "a new function");
  v2[150000] = 'x';
  std::string v3 = v2;
  v3.replace(100, 20, "the newest header");
  const std::string old1 = Write("edit1.exe", v1), old2 = Write("edit2.exe", v2), next = Write("EDIT.EXE", v3);
  const std::string update = (dir_ / "edit.upd").string();

  const ToolRun made = RunTool({"make", "--new", next, old1, old2, "-o", update, "--keep-old", "delete",
                                "--naming", "file-name", "--log", "--prompt", "Pick the editor"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("checked against every old version"), std::string::npos) << made.out;

  const ToolRun applied = RunTool({"apply", update, old2});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(ReadAll(dir_ / "EDIT.EXE.new"), v3);

  const ToolRun wrong = RunTool({"apply", update, next, "-o", (dir_ / "out.exe").string()});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("not one of the old versions"), std::string::npos) << wrong.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.exe"));

  const ToolRun inspected = RunTool({"inspect", "--json", update});
  ASSERT_EQ(inspected.status, 0) << inspected.err;
  for (const char* text : {"\"kind\": \"update-file\"", "\"promptText\": \"Pick the editor\"", "\"keepOldFile\": 1",
                           "\"outputNaming\": 2", "\"writeLog\": 1", "\"fileName\": \"EDIT.EXE\"", "difference"}) {
    EXPECT_NE(inspected.out.find(text), std::string::npos) << text;
  }

  // The text form tells what the update will do, in words.
  const ToolRun told = RunTool({"inspect", update});
  ASSERT_EQ(told.status, 0) << told.err;
  for (const char* text : {"edit.upd: update file that makes EDIT.EXE (200,011 bytes, CRC-32 ",
                           "  The target:      the user picks it in the select-file dialog, from the candidates a "
                           "search of every fixed disk finds\n",
                           "  Its prompt:      \"Pick the editor\"\n",
                           "  The new file:    the target's folder, named EDIT.EXE\n",
                           "  The old file:    it is deleted\n",
                           "  Update log:      written to uqarnlog.txt in the target's folder\n",
                           "Old versions it updates (2):\n", "0: a .exe file, ", "difference block for the old contents"}) {
    EXPECT_NE(told.out.find(text), std::string::npos) << text << "\n" << told.out;
  }
  EXPECT_EQ(told.out.find("keepOldFile"), std::string::npos) << told.out;

  const ToolRun bad = RunTool({"apply", Write("bad.upd", "TDPUNRAQ not really"), old1});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("This is not a valid update file"), std::string::npos) << bad.err;
}

// A target that is not the old version the update knows is explained in words, and nothing of the
// engines' internal diagnostics (the checksum assertion of the rebuild) reaches the vendor.
TEST_F(MakeApplyCommandTest, AWrongOldVersionIsExplainedWithoutTheEnginesAssertion) {
  std::mt19937 random(3);
  std::string v1(100000, '\0');
  for (char& c : v1) c = static_cast<char>(random());
  std::string v2 = v1, other = v1;
  v2.replace(500, 10, "new things");
  other[70000] ^= 1;  // the same size, one bit apart: only the checksum tells it from v1
  const std::string old = Write("app.bin", v1), next = Write("app2.bin", v2), wrong = Write("app3.bin", other);
  const std::string update = (dir_ / "app.upd").string();
  ASSERT_EQ(RunTool({"make", "-q", "--new", next, old, "-o", update}).status, 0);
  const ToolRun run = RunTool({"apply", update, wrong, "-o", (dir_ / "out.bin").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("uqarn-tool apply: " + wrong + ": not one of the old versions that this update knows", 0), 0u)
      << run.err;
  EXPECT_EQ(run.err.find("DebugStr"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin"));
}

// The new file's size in the header is only a hint for reserving its room: whatever it claims, the
// rebuilt file is exact and keeps no room past its end.
TEST_F(MakeApplyCommandTest, ApplyHeedsTheHeaderSizeOnlyAsAHint) {
  std::mt19937 random(9);
  std::string v1(300000, '\0');
  for (char& c : v1) c = static_cast<char>(random());
  std::string v2 = v1;
  v2.replace(1000, 5000, std::string(5000, 'n'));
  const std::string old = Write("tool.bin", v1), next = Write("tool2.bin", v2);
  const std::string update = (dir_ / "tool.upd").string();
  ASSERT_EQ(RunTool({"make", "-q", "--new", next, old, "-o", update}).status, 0);
  const std::string made = ReadAll(update);
  for (const std::uint32_t claim : {0u, static_cast<std::uint32_t>(v2.size()) + 200000, 0xFFFFFFF0u}) {
    std::string bytes = made;
    for (int i = 0; i < 4; ++i) bytes[16 + 20 + i] = static_cast<char>(claim >> (8 * i));  // the header's size word
    const std::string patched = Write("claim.upd", bytes);
    const std::filesystem::path out = dir_ / "claim.out";
    std::filesystem::remove(out);
    const ToolRun applied = RunTool({"apply", patched, old, "-o", out.string()});
    ASSERT_EQ(applied.status, 0) << claim << ": " << applied.err;
    EXPECT_EQ(ReadAll(out), v2) << claim;
    struct stat info{};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_LE(info.st_blocks * 512, static_cast<long>(v2.size()) + 65536) << claim;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().extension(), ".part") << "a temporary was left: " << entry.path();
  }

  // A write that fails while the rebuild goes on (here: past the largest file allowed) fails the
  // apply in words, and leaves neither the output nor its temporary.
  const std::filesystem::path out = dir_ / "limited.out";
  const ToolRun limited = RunTool({"apply", update, old, "-o", out.string()}, 100000);
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("cannot be written"), std::string::npos) << limited.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().extension(), ".part") << "a temporary was left: " << entry.path();
  }
}

// A write that fails on the way (past the largest file allowed) while a stream is decoded, with
// the writes made by a thread of their own, fails the work in words and leaves nothing behind.
TEST_F(MakeApplyCommandTest, AWriteThatFailsOnTheWayLeavesNothing) {
  const std::string zeros = Write("zeros.bin", std::string(3 << 20, '\0'));
  const std::string stream = (dir_ / "zeros.q").string();
  ASSERT_EQ(RunTool({"compress", zeros, "-o", stream}).status, 0);
  const std::filesystem::path out = dir_ / "zeros.out";
  const ToolRun run = RunTool({"decompress", stream, "-o", out.string()}, 1 << 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("uqarn-tool decompress: " + out.string() + ": cannot be written: File too large"),
            std::string::npos) << run.err;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary was left: " << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 4u);  // zeros.bin, zeros.q and the two files of the tool's output
}

}  // namespace
}  // namespace tools::cli
