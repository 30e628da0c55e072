// Every subcommand that writes, run as a process the way a vendor's script runs it, against the
// mistakes that lose files: an output that is one of the inputs (by its own path, by a hard link,
// by a relative path), an output that already exists, a folder that cannot be written, a folder
// given as an input. After each run every input must be the same file with the same bytes, and
// no temporary may be left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include "tests/support/test_files.h"
#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

namespace t = tests;
namespace fsys = std::filesystem;

// One writing subcommand: its command line for an output path, and the inputs it reads.
struct Writer {
  const char* name;
  std::function<std::vector<std::string>(const std::string& out)> args;
  std::vector<std::string> inputs;  // names in the test folder; the first is replaced by a folder
};

class OutputSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = t::TestFolder(std::string("safety_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::uint8_t> old(60000);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 13 % 251);
    auto next = old;
    next[2000] ^= 0x55;
    t::WriteBytes(dir_ / "old.bin", old);
    t::WriteBytes(dir_ / "new.bin", next);
    std::ofstream(dir_ / "plain.txt") << std::string(5000, 'p') << "the end\n";
    std::ofstream(dir_ / "strings.rc") << "STRINGTABLE\nBEGIN\n  2, \"The update was unsuccessful.\"\nEND\n";
    ASSERT_EQ(Tool({"make", "-q", "--new", P("new.bin"), P("old.bin"), "-o", P("edit.upd")}).status, 0);
    ASSERT_EQ(Tool({"compress", P("plain.txt"), "-o", P("plain.q")}).status, 0);
    // The update executable is named like one of its own entries, so that unpacking it into its
    // own folder would replace it.
    const auto packed = Tool({"pack", "-q", P("edit.upd"), "-o", P("english.ulg")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    fsys::create_directories(dir_ / "folder");
    fsys::create_directories(dir_ / "links");
  }
  void TearDown() override { fsys::remove_all(dir_); }

  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  t::ProgramRun Tool(const std::vector<std::string>& args) const { return ::tests::RunTool(args); }

  std::vector<Writer> Writers() const {
    using Args = std::vector<std::string>;
    return {
        {"make", [this](const std::string& out) { return Args{"make", "-q", "--new", P("new.bin"), P("old.bin"), "-o", out}; },
         {"old.bin", "new.bin"}},
        {"apply", [this](const std::string& out) { return Args{"apply", "-q", P("edit.upd"), P("old.bin"), "-o", out}; },
         {"old.bin", "edit.upd"}},
        {"compress", [this](const std::string& out) { return Args{"compress", P("plain.txt"), "-o", out}; },
         {"plain.txt"}},
        {"decompress", [this](const std::string& out) { return Args{"decompress", P("plain.q"), "-o", out}; },
         {"plain.q"}},
        {"pack", [this](const std::string& out) { return Args{"pack", "-q", P("edit.upd"), "-o", out}; }, {"edit.upd"}},
        {"lang", [this](const std::string& out) { return Args{"lang", P("strings.rc"), "-o", out}; }, {"strings.rc"}},
        // The output of unpack is a folder; the file that matters is its entry english.ulg.
        {"unpack",
         [this](const std::string& out) {
           return Args{"unpack", "-q", P("english.ulg"), fsys::path(out).parent_path().string()};
         },
         {"english.ulg"}},
    };
  }

  // What each input is now: its inode and its bytes.
  std::map<std::string, std::pair<ino_t, std::vector<std::uint8_t>>> Inputs(const Writer& w) const {
    std::map<std::string, std::pair<ino_t, std::vector<std::uint8_t>>> state;
    for (const std::string& input : w.inputs) {
      struct stat info {};
      ::stat(P(input).c_str(), &info);
      state[input] = {info.st_ino, t::ReadBytes(P(input))};
    }
    return state;
  }
  // Every name in the test folder and its subfolders, so that a temporary left behind shows.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fsys::recursive_directory_iterator(dir_)) names.insert(entry.path().string());
    return names;
  }

  fsys::path dir_;
};

TEST_F(OutputSafetyTest, AnOutputThatIsAnInputIsRefusedEvenWithForce) {
  const fsys::path cwd = fsys::current_path();
  for (const Writer& w : Writers()) {
    for (const std::string& input : w.inputs) {
      fsys::remove(dir_ / "links" / input);
      fsys::create_hard_link(dir_ / input, dir_ / "links" / input);
      const std::pair<const char*, std::string> aliases[] = {
          {"its own path", P(input)},
          {"a hard link", P("links/" + input)},
          {"a relative path", fsys::relative(dir_ / input, cwd).string()},
      };
      for (const auto& [how, out] : aliases) {
        SCOPED_TRACE(std::string(w.name) + ", output = " + input + " by " + how);
        const auto before = Inputs(w);
        const auto names = Names();
        auto args = w.args(out);
        args.push_back("-f");
        const auto run = Tool(args);
        EXPECT_EQ(run.status, 1) << run.err;
        // The message names both files.
        EXPECT_NE(run.err.find("uqarn-tool " + std::string(w.name) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the same file"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(P(input)), std::string::npos) << run.err;
        EXPECT_EQ(Inputs(w), before);
        EXPECT_EQ(Names(), names);
      }
    }
  }
}

TEST_F(OutputSafetyTest, AnExistingOutputIsReplacedOnlyWithForce) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    fsys::create_directories(dir_ / "out");
    const fsys::path out = dir_ / "out" / "english.ulg";
    const std::vector<std::uint8_t> placeholder{'k', 'e', 'e', 'p'};
    t::WriteBytes(out, placeholder);
    const auto before = Inputs(w);
    const auto names = Names();

    const auto refused = Tool(w.args(out.string()));
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find(out.string() + ": already exists; -f (--force) replaces it"), std::string::npos)
        << refused.err;
    EXPECT_EQ(t::ReadBytes(out), placeholder);
    EXPECT_EQ(Names(), names);

    auto args = w.args(out.string());
    args.push_back("--force");
    const auto replaced = Tool(args);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(t::ReadBytes(out), placeholder);
    EXPECT_EQ(Inputs(w), before);
    for (const auto& entry : fsys::directory_iterator(dir_ / "out")) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary was left: " << entry.path();
    }
    fsys::remove_all(dir_ / "out");
    EXPECT_EQ(Names().size() + 2, names.size()) << "nothing is new outside the output's folder";
  }
}

TEST_F(OutputSafetyTest, AnOutputThatCannotBeWrittenIsFoundBeforeTheWork) {
  std::vector<std::pair<std::string, std::string>> places = {
      {P("plain.txt/sub/english.ulg"), "Not a directory"},
      {"/proc/uqarn-no-such-folder/english.ulg", "No such file or directory"},
  };
  if (::geteuid() != 0) {  // the superuser writes into any folder
    fsys::create_directories(dir_ / "locked");
    fsys::permissions(dir_ / "locked", fsys::perms::owner_read | fsys::perms::owner_exec);
    places.emplace_back(P("locked/english.ulg"), "Permission denied");
  }
  for (const Writer& w : Writers()) {
    for (const auto& [out, reason] : places) {
      SCOPED_TRACE(std::string(w.name) + " into " + out);
      const auto before = Inputs(w);
      const auto names = Names();
      const auto run = Tool(w.args(out));
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("uqarn-tool " + std::string(w.name) + ": "), 0u) << run.err;
      EXPECT_EQ(Inputs(w), before);
      EXPECT_EQ(Names(), names);
    }
  }
  if (fsys::exists(dir_ / "locked")) fsys::permissions(dir_ / "locked", fsys::perms::owner_all);

  // A device is no file to replace, even with -f (the rename would put a file in its place).
  for (const Writer& w : Writers()) {
    if (std::string(w.name) == "unpack") continue;  // its outputs are named by the payload
    SCOPED_TRACE(w.name);
    auto args = w.args("/dev/null");
    args.push_back("-f");
    const auto run = Tool(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("/dev/null: cannot be written: not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(fsys::is_character_file("/dev/null"));
  }
}

TEST_F(OutputSafetyTest, AFolderAsAnInputIsAnErrorNotACrash) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    auto args = w.args(P("out/english.ulg"));
    for (std::string& arg : args) {
      if (arg == P(w.inputs.front())) arg = P("folder");
    }
    const auto names = Names();
    const auto run = Tool(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(P("folder") + ": cannot be read: Is a directory"), std::string::npos) << run.err;
    EXPECT_EQ(Names(), names);
  }
}

}  // namespace
}  // namespace tools::cli
