// Two and three runs of one update on one target at once, many times over: each run is a process
// of its own (update_e2e_child), all started together. Whatever order they take, the end must be
// what the same runs one after another would leave: the new file in place, the old version kept
// where the mode keeps it, and no staged copy, temporary file or staging directory left behind.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/paths/staging_dir.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"

extern char** environ;

namespace tests::update_e2e {
namespace {

pid_t StartRun(const std::filesystem::path& root, const Mode& mode) {
  std::vector<std::string> args{UQARN_CHILD_PATH, root.string(), "winnt", std::to_string(mode.naming),
                                std::to_string(mode.keep), "n"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ConcurrentCase {
  Mode mode;
  const char* why;
};

const ConcurrentCase kCases[] = {
    {{1, 0, 0}, "the target keeps its old version as EDIT.old: exactly one run may update it"},
    {{1, 1, 0}, "the old version goes: exactly one run may update it"},
    {{2, 0, 0}, "EDIT2.old keeps what EDIT2.EXE held before each successful run"},
};

class ConcurrentRuns : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentRuns, EndAsTheSameRunsOneAfterAnotherWould) {
  constexpr int kRounds = 200;
  UpdateMachine m;
  std::map<std::string, int> successes;
  {
    const ConcurrentCase& c = kCases[GetParam()];
    SCOPED_TRACE(c.mode.Name() + ": " + c.why);
    const Scenario s = ScenarioFor(c.mode, 3000);
    m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, PlainSettings(c.mode.naming, c.mode.keep));
    for (int round = 0; round < kRounds; ++round) {
      std::filesystem::remove_all(m.Machine().Host("APP"));
      for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
      const int runs = 2 + round % 2;
      std::vector<pid_t> pids;
      for (int i = 0; i < runs; ++i) pids.push_back(StartRun(m.Root(), c.mode));
      int succeeded = 0;
      for (const pid_t pid : pids) {
        ASSERT_GT(pid, 0);
        const int status = ExitStatus(pid);
        ASSERT_TRUE(status == 0 || status == 1) << status;
        succeeded += status == 0 ? 1 : 0;
      }
      ++successes[c.mode.Name() + " " + std::to_string(succeeded)];
      const auto files = m.Files("APP");
      ASSERT_GE(succeeded, 1) << "round " << round;
      if (c.mode.naming == 1) {
        // The first run's update leaves a target that no longer matches: the others fail.
        ASSERT_EQ(succeeded, 1) << "round " << round;
        ASSERT_EQ(CheckSuccess(c.mode, s, files), "") << "round " << round;
      } else {
        // The target stays old, so each later run updates again, and its EDIT2.old keeps the new
        // file the run before put in place.
        std::map<std::string, std::string> wanted{
            {"EDIT.EXE", s.old}, {"EDIT2.EXE", s.next}, {"EDIT2.old", succeeded == 1 ? s.previous : s.next}};
        ASSERT_EQ(files, wanted) << "round " << round << ", " << succeeded << " runs succeeded";
      }
      // Nothing of any run stays in the temporary folder but the test's own staging directory.
      for (const auto& entry : std::filesystem::directory_iterator(m.Machine().Host("TEMP"))) {
        ASSERT_EQ("C:\\TEMP\\" + entry.path().filename().string(), shell::StagingDir()) << "round " << round;
      }
    }
  }
  for (const auto& [what, count] : successes) std::printf("%s succeeded: %d rounds\n", what.c_str(), count);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConcurrentRuns, ::testing::Range(0, 3),
                         [](const auto& param) { return kCases[param.param].mode.Name(); });

}  // namespace
}  // namespace tests::update_e2e
