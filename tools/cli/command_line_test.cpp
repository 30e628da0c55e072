// The conventions of uqarn-tool's command line, run as a process: the version, the exit statuses
// (0 done, 1 failed work, 2 usage), the answer to a mistyped subcommand, and the options and the
// example that every subcommand's help shows.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

using ::tests::ProgramRun;

ProgramRun Tool(const std::vector<std::string>& args) { return ::tests::RunTool(args); }

// The help test below runs --help for each name here, so a subcommand is held to the shared
// options and the example only once it is listed.
const char* const kSubcommands[] = {"crc32", "lang", "apply", "make", "inspect", "compress", "decompress", "pack",
                                    "unpack"};
// The names whose help must show -f, which AddCommonOptions registers only when its writes
// argument is true; crc32 passes false and is left out.
const char* const kWriters[] = {"lang", "apply", "make", "compress", "decompress", "pack", "unpack"};

TEST(CommandLine, VersionIsOneLine) {
  const ProgramRun run = Tool({"--version"});
  EXPECT_EQ(run.status, 0);
  // regex_match has to cover the whole output, so "uqarn-tool 1.2.3" with one newline passes,
  // while a second line or a missing third number fails.
  EXPECT_TRUE(std::regex_match(run.out, std::regex("uqarn-tool [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(CommandLine, AMistypedSubcommandIsAUsageErrorWithTheNearestNamed) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"mak", "'mak' is not a uqarn-tool command; did you mean 'make'?"},          // a letter missing
      {"inspcet", "'inspcet' is not a uqarn-tool command; did you mean 'inspect'?"},  // two letters swapped
      {"un", "'un' is not a uqarn-tool command; did you mean 'unpack'?"},           // the start of one
      {"Apply", "'Apply' is not a uqarn-tool command; did you mean 'apply'?"},      // another case
      {"frobnicate", "'frobnicate' is not a uqarn-tool command; see 'uqarn-tool --help'"},  // nothing near
  };
  for (const Case& c : cases) {
    const ProgramRun run = Tool({c.typed, "file"});
    EXPECT_EQ(run.status, 2) << c.typed;
    // Compared whole, unlike the prefix test further down: any extra line on standard error would
    // fail here.
    EXPECT_EQ(run.err, std::string("uqarn-tool: ") + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandLine, ExitStatusSaysWhoIsAtFault) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // the start of standard error
  };
  // /dev/null passes because crc32 opens its files itself without CheckInputs, which would refuse
  // a device. The compress case needs no file named "in", since OneOutput throws before the inputs
  // are looked at.
  const Case cases[] = {
      {{"crc32", "/dev/null"}, 0, ""},
      {{"crc32", "/no/such/file"}, 1, "uqarn-tool crc32: /no/such/file: cannot be read: No such file or directory"},
      {{}, 2, "uqarn-tool: A subcommand is required"},
      {{"compress", "--bogus", "in"}, 2, "uqarn-tool compress: The following argument"},
      {{"make", "old", "-o", "x.upd"}, 2, "uqarn-tool make: --new is required"},
      {{"compress", "in"}, 2, "uqarn-tool compress: no output: name it with -o FILE"},
      {{"decompress", "in", "out", "-o", "other"}, 2, "uqarn-tool decompress: the output is named twice"},
      {{"make", "--keep-old", "sometimes", "--new", "a", "b", "-o", "c"}, 2, "uqarn-tool make: --keep-old: sometimes"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // With a start position of 0, rfind can match only at the beginning, so this is a starts-with
    // test. The empty message of the first case matches any text, so there only the status counts.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
}

TEST(CommandLine, EverySubcommandTakesQuietAndVerboseAndShowsAnExample) {
  for (const char* sub : kSubcommands) {
    const ProgramRun run = Tool({sub, "--help"});
    EXPECT_EQ(run.status, 0) << sub;
    // The two spaces before the tool's name come from each command's own example string;
    // AddCommonOptions puts only the heading and its newline in front.
    for (const char* text : {"-q,--quiet", "-v,--verbose", "Example:\n  uqarn-tool "}) {
      EXPECT_NE(run.out.find(text), std::string::npos) << sub << " lacks " << text << "\n" << run.out;
    }
  }
  for (const char* sub : kWriters) {
    EXPECT_NE(Tool({sub, "--help"}).out.find("-f,--force"), std::string::npos) << sub;
  }
}

}  // namespace
}  // namespace tools::cli
