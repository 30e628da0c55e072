// Tests of `uqarn-tool compress` and `uqarn-tool decompress`, run as processes on files written
// here: a round trip, through files and through standard input and output, and a damaged stream
// that names the engine's status and writes nothing.
#include <fcntl.h>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

using ToolRun = ::tests::ProgramRun;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DecompressCommandTest : public ::tests::ToolTest {};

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

// Runs uqarn-tool with `input` written down a pipe to its standard input (a pipe has no length,
// unlike a redirected file), its standard output to `output`.
int RunWithPipe(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv{UQARN_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  for (std::size_t done = 0; spawned == 0 && done < input.size();) {
    const ssize_t put = ::write(pipeFds[1], input.data() + done, input.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(pipeFds[1]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(DecompressCommandTest, StandardInputAndOutputAreStreams) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "record " + std::to_string(i * 7919 % 10007) + "\n";
  const std::string in = Write("in.txt", text);
  ASSERT_EQ(RunTool({"compress", in, "-o", Path("file.q")}).status, 0);
  const std::string stream = ReadAll(Path("file.q"));

  // compress from a redirected file and from a pipe, to a file and to standard output.
  ASSERT_EQ(::tests::RunProgram({UQARN_TOOL_PATH, "compress", "-", "-o", Path("stdin.q")}, in).status, 0);
  EXPECT_EQ(ReadAll(Path("stdin.q")), stream);
  ASSERT_EQ(RunWithPipe({"compress", "-", "-o", "-"}, text, Path("piped.q")), 0);
  EXPECT_EQ(ReadAll(Path("piped.q")), stream);

  // decompress to standard output, and from a pipe (whose length is known only at its end).
  const ToolRun out = RunTool({"decompress", Path("file.q"), "-o", "-"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, text);
  ASSERT_EQ(RunWithPipe({"decompress", "-", "-o", Path("piped.txt")}, stream, Path("nothing")), 0);
  EXPECT_EQ(ReadAll(Path("piped.txt")), text);
  EXPECT_EQ(ReadAll(Path("nothing")), "");

  // crc32 of standard input.
  const ToolRun crc = ::tests::RunProgram({UQARN_TOOL_PATH, "crc32", "-", in}, in);
  ASSERT_EQ(crc.status, 0) << crc.err;
  const std::string digits = crc.out.substr(0, 8);
  EXPECT_EQ(crc.out, digits + "  -\n" + digits + "  " + in + "\n");
}

// A run stopped by a signal in the middle of its work removes the temporary of its output.
TEST_F(DecompressCommandTest, ASignalLeavesNoTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The tool waits on a pipe that is never closed, its output's temporary already made.
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    std::string tool = UQARN_TOOL_PATH, command = "decompress", input = "-", option = "-o", output = Path("out.bin");
    char* argv[] = {tool.data(), command.data(), input.data(), option.data(), output.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    const auto entries = [this] {
      return std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator());
    };
    for (int wait = 0; wait < 500 && entries() == 0; ++wait) ::usleep(10000);
    EXPECT_EQ(entries(), 1) << "the temporary was not made";
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pipeFds[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    EXPECT_EQ(entries(), 0);
  }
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
