// The proof that a crash loses nothing: the update runs as a separate process and is killed with
// SIGKILL at random moments; after every kill nothing may be lost (update_modes.h). Half the kills
// fall anywhere in the run after the update begins, half in the stretch where the new file is put
// in place (from the moment its staged copy appears beside the output, seen through inotify).
// After each kill a later run must leave none of the killed run's staged copies. Each mode is
// tried on the 32-bit path, and the modes that keep or delete in place on the 16-bit path too.
// UQARN_KILL_POINTS sets the kills per mode (default 40). The signals that a run can catch
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT) must leave nothing of it at all.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>

#include "shell/paths/staging_dir.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"

extern char** environ;

namespace tests::update_e2e {
namespace {

using platform::host::SystemKind;

int KillPoints() {
  const char* set = std::getenv("UQARN_KILL_POINTS");
  const int n = set ? std::atoi(set) : 0;
  return n > 0 ? n : 40;
}

struct Child {
  pid_t pid = 0;
  int ready = -1;  // the read end of the child's standard output
};

Child Start(const std::filesystem::path& root, SystemKind kind, const Mode& mode) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> args{UQARN_CHILD_PATH, root.string(), kind == SystemKind::kWin31 ? "win31" : "winnt",
                                std::to_string(mode.naming), std::to_string(mode.keep),
                                std::string(1, mode.answer ? mode.answer : 'n')};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Child child;
  const int spawned = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return {};
  }
  child.ready = fds[0];
  return child;
}

// Watches a folder for the staged copy ("~UPD....TMP") to be created.
class StagedCopyWatch {
 public:
  explicit StagedCopyWatch(const std::filesystem::path& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
  }
  ~StagedCopyWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // Waits up to `ms` for the creation; true when it came.
  bool Wait(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    alignas(struct inotify_event) char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      struct pollfd p {fd_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).rfind("~UPD", 0) == 0) return true;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
};

// Waits for the byte that says the update begins; false when the child ended before it.
bool WaitReady(const Child& child) {
  char c = 0;
  return read(child.ready, &c, 1) == 1;
}

// The exit status, or -1 for a child killed by a signal.
int Reap(Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.ready);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KillAtRandomMoments : public ::testing::TestWithParam<std::tuple<SystemKind, int>> {};

TEST_P(KillAtRandomMoments, LosesNothing) {
  const SystemKind kind = std::get<0>(GetParam());
  const Mode mode = AllModes()[static_cast<std::size_t>(std::get<1>(GetParam()))];
  UpdateMachine m(kind);
  // Large enough that putting the file in place takes a good share of the run.
  const Scenario s = ScenarioFor(mode, 2 << 20);
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, PlainSettings(mode.naming, mode.keep), std::nullopt,
               true);
  const int keep = mode.keep == 2 ? (mode.answer == 'y' ? 0 : 1) : mode.keep;
  const auto reset = [&] {
    std::filesystem::remove_all(m.Machine().Host("APP"));
    for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
    // Staging directories that killed runs left behind.
    for (const auto& entry : std::filesystem::directory_iterator(m.Machine().Host("TEMP"))) {
      if (entry.path().filename().string().rfind("QAR", 0) == 0 &&
          "C:\\TEMP\\" + entry.path().filename().string() != shell::StagingDir()) {
        std::filesystem::remove_all(entry.path());
      }
    }
  };
  // Clean runs time the update as a whole and from the staged copy on; the medians are kept.
  std::vector<double> wholes, placings;
  for (int i = 0; i < 5; ++i) {
    reset();
    StagedCopyWatch watch(m.Machine().Host("APP"));
    Child child = Start(m.Root(), kind, mode);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(WaitReady(child));
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(watch.Wait(10000));
    const auto staged = std::chrono::steady_clock::now();
    ASSERT_EQ(Reap(child), 0);
    const auto ended = std::chrono::steady_clock::now();
    wholes.push_back(std::chrono::duration<double>(ended - begun).count());
    placings.push_back(std::chrono::duration<double>(ended - staged).count());
    ASSERT_EQ(CheckSuccess(mode, s, m.Files("APP")), "");
  }
  std::sort(wholes.begin(), wholes.end());
  std::sort(placings.begin(), placings.end());
  const double whole = wholes[wholes.size() / 2], placing = placings[placings.size() / 2];

  std::mt19937 random(12345u + static_cast<unsigned>(std::get<1>(GetParam())));
  int before = 0, after = 0, finished = 0, strays = 0;
  for (int k = 0; k < KillPoints(); ++k) {
    reset();
    const bool inPlacing = k % 2 == 1;
    StagedCopyWatch watch(m.Machine().Host("APP"));
    Child child = Start(m.Root(), kind, mode);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(WaitReady(child));
    if (inPlacing) watch.Wait(10000);
    const double delay = std::uniform_real_distribution<double>(0.0, inPlacing ? placing : whole)(random);
    struct timespec pause {static_cast<time_t>(delay), static_cast<long>((delay - static_cast<time_t>(delay)) * 1e9)};
    nanosleep(&pause, nullptr);
    kill(child.pid, SIGKILL);
    const int status = Reap(child);
    const auto files = m.Files("APP");
    EXPECT_EQ(CheckNothingLost(mode, keep, s, files, &strays), "") << "killed after " << delay << " s";
    const auto output = files.find(s.output);
    const bool inPlace = output != files.end() && output->second == s.next;
    if (status == 0) {
      ++finished;
    } else {
      (inPlace ? after : before) += 1;
    }
    // The next run in the folder knows the killed run's staged copies for what they are.
    Child later = Start(m.Root(), kind, mode);
    ASSERT_GT(later.pid, 0);
    Reap(later);
    // (What it updates is its own business: a second update of naming 2 with keep 0 rightly keeps
    // the first one's new file as EDIT2.old.)
    for (const auto& [name, content] : m.Files("APP")) {
      EXPECT_NE(name.rfind("~UPD", 0), 0u) << name << " of the run killed after " << delay << " s outlives the next run";
    }
  }
  std::printf("%s %s: %d kills (run %.1f ms, putting in place %.1f ms): %d before the new file stood in place, "
              "%d after, %d runs had ended; %d staged copies left behind\n",
              kind == SystemKind::kWin31 ? "win31" : "winnt", mode.Name().c_str(), KillPoints(), whole * 1000,
              placing * 1000, before, after, finished, strays);
}

// A signal that the run can catch, at random moments: the run ends with nothing of its own left
// beside the target or in the temporary folder, and the folder holds what it held before or the
// complete result of the update (where the original is to be deleted, possibly still with it).
TEST(SignalAtRandomMoments, LeavesNothingOfTheRun) {
  const struct rlimit noCore {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT ends the run as it would, without a core file
  UpdateMachine m;
  std::mt19937 random(777u);
  for (const Mode mode : {Mode{1, 0, 0}, Mode{2, 1, 0}}) {
    const Scenario s = ScenarioFor(mode, 1 << 20);
    m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, PlainSettings(mode.naming, mode.keep), std::nullopt,
                 true);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      for (int k = 0; k < 12; ++k) {
        std::filesystem::remove_all(m.Machine().Host("APP"));
        for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
        StagedCopyWatch watch(m.Machine().Host("APP"));
        Child child = Start(m.Root(), SystemKind::kWinNt, mode);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(WaitReady(child));
        if (k % 2 == 1) watch.Wait(10000);  // half while the new file is put in place
        const double delay = std::uniform_real_distribution<double>(0.0, 0.02)(random);
        struct timespec pause {0, static_cast<long>(delay * 1e9)};
        nanosleep(&pause, nullptr);
        kill(child.pid, signal);
        const int status = Reap(child);
        const auto files = m.Files("APP");
        SCOPED_TRACE(mode.Name() + " signal " + std::to_string(signal) + " after " + std::to_string(delay) +
                     " s, exit status " + std::to_string(status));
        if (status == 0) {
          EXPECT_EQ(CheckSuccess(mode, s, files), "") << "the run ended on its own before the signal";
        } else if (files != StartingFiles(s)) {
          // Once the new file has taken the output name there is nothing to undo, but a mode that
          // deletes the original does so only after that rename: a signal in between ends the run
          // with the new file in place and the old one still under its own name. Nothing is lost
          // and nothing of the run is left, so that state is the result less the deletion.
          auto result = files;
          const auto output = files.find(s.output), target = files.find("EDIT.EXE");
          if (mode.keep == 1 && !s.outputIsTarget && output != files.end() && output->second == s.next &&
              target != files.end() && target->second == s.old) {
            result.erase("EDIT.EXE");
          }
          EXPECT_EQ(CheckSuccess(mode, s, result), "");
        }
        for (const auto& entry : std::filesystem::directory_iterator(m.Machine().Host("TEMP"))) {
          EXPECT_EQ("C:\\TEMP\\" + entry.path().filename().string(), shell::StagingDir()) << "left in the temporary folder";
        }
      }
    }
  }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<SystemKind, int>>& param) {
  return std::string(std::get<0>(param.param) == SystemKind::kWinNt ? "winnt_" : "win31_") +
         AllModes()[static_cast<std::size_t>(std::get<1>(param.param))].Name();
}

INSTANTIATE_TEST_SUITE_P(Every, KillAtRandomMoments,
                         ::testing::Combine(::testing::Values(SystemKind::kWinNt), ::testing::Range(0, 16)), Name);
// Naming 1 and 2 with keep 0 and 1: the ".old" name and the deletion, on the 16-bit path.
INSTANTIATE_TEST_SUITE_P(InPlace, KillAtRandomMoments,
                         ::testing::Combine(::testing::Values(SystemKind::kWin31), ::testing::Values(4, 5, 8, 9)),
                         Name);

}  // namespace
}  // namespace tests::update_e2e
