// The transaction when the world is not quiet: a target replaced by another process at the last
// moment, read-only and private files, a log name held by a link or a device, another run holding
// the folder, an output relative to the current folder, long output names on Windows 3.1, and a
// shared temporary folder that never sees the run's files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/host_io.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"

namespace tests::update_e2e {
namespace {

using platform::host::FileOp;
using platform::host::SystemKind;

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets up the mode's starting files and update, and plays its script.
platform::display::ScriptDisplay& Prepare(UpdateMachine& m, const Mode& mode, const Scenario& s,
                                          update::SettingsBlock settings) {
  for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
  return m.Play(ScriptFor(mode, s));
}

// Another process puts its own file at the target's name just before the new file takes it (the
// last rename of the run): that file stays, the update fails, and the old version is not lost.
TEST(TransactionSafety, ATargetReplacedAtTheLastMomentIsPutBackAndTheUpdateFails) {
  for (const int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    const Mode mode{1, keep, 0};
    const Scenario s = ScenarioFor(mode, 4000);
    int renames = 0;
    {
      UpdateMachine m;
      auto& display = Prepare(m, mode, s, PlainSettings(1, keep));
      ASSERT_TRUE(m.Run().ok);
      EXPECT_EQ(display.Finish(), "");
      renames = platform::host::CallCount(FileOp::kRename);
    }
    UpdateMachine m;
    auto& display = Prepare(m, mode, s, PlainSettings(1, keep));
    platform::host::BeforeNthCall(FileOp::kRename, renames, [&] {
      m.Machine().Write("foreign.exe", "another program's file");
      std::filesystem::rename(m.Machine().Host("foreign.exe"), m.Machine().Host("APP/EDIT.EXE"));
    });
    EXPECT_FALSE(m.Run().ok);
    EXPECT_EQ(display.Finish(), "");
    std::map<std::string, std::string> wanted{{"EDIT.EXE", "another program's file"}};
    if (keep == 0) wanted["EDIT.old"] = s.old;  // its only copy now: it stays
    EXPECT_EQ(m.Files("APP"), wanted);
  }
}

// Read-only files update as the original order (rename to ".old", then move in) would have them:
// where that order renames the file, it is replaced; where it would delete or overwrite it, the
// update fails and leaves nothing behind, and once the file is writable the next try succeeds.
// The new file takes the old one's permissions.
TEST(TransactionSafety, ReadOnlyAndExecutableTargets) {
  struct Case {
    Mode mode;
    mode_t permissions;  // of EDIT.EXE, and of EDIT2.EXE where it exists
    bool updates;
    const char* why;
  };
  const Case cases[] = {
      {{1, 0, 0}, 0444, true, "renamed to EDIT.old first: the new file may take its name"},
      {{2, 0, 0}, 0444, true, "EDIT2.EXE renamed to EDIT2.old first"},
      {{1, 1, 0}, 0444, false, "a read-only file cannot be deleted"},
      {{2, 1, 0}, 0444, false, "a read-only EDIT2.EXE cannot be overwritten"},
      {{1, 0, 0}, 0755, true, "an updated program stays executable"},
      {{1, 1, 0}, 0700, true, "and private"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.Name() + ": " + c.why);
    UpdateMachine m;
    const Scenario s = ScenarioFor(c.mode, 4000);
    auto& display = Prepare(m, c.mode, s, PlainSettings(c.mode.naming, c.mode.keep));
    for (const auto& [name, content] : StartingFiles(s)) ::chmod(m.Machine().Host("APP/" + name).c_str(), c.permissions);
    EXPECT_EQ(m.Run().ok, c.updates);
    EXPECT_EQ(display.Finish(), "");
    if (c.updates) {
      EXPECT_EQ(CheckSuccess(c.mode, s, m.Files("APP")), "");
      EXPECT_EQ(ModeOf(m.Machine().Host("APP/" + s.output)), c.permissions);
      continue;
    }
    EXPECT_EQ(m.Files("APP"), StartingFiles(s));
    for (const auto& [name, content] : StartingFiles(s)) ::chmod(m.Machine().Host("APP/" + name).c_str(), 0644);
    auto& again = m.Play(ScriptFor(c.mode, s));
    EXPECT_TRUE(m.Run().ok) << "once writable";
    EXPECT_EQ(again.Finish(), "");
    EXPECT_EQ(CheckSuccess(c.mode, s, m.Files("APP")), "");
  }
}

// Where hard links cannot be made the ".old" name gets a copy. Every copy the run makes is its
// owner's alone while it is written (checked at each write) and takes the old file's permissions
// only when complete.
TEST(TransactionSafety, CopiesAreTheOwnersAloneUntilComplete) {
  for (const mode_t permissions : {0600, 0644, 0755}) {
    SCOPED_TRACE(permissions);
    UpdateMachine m;
    const Mode mode{1, 0, 0};
    const Scenario s = ScenarioFor(mode, 100000);
    auto& display = Prepare(m, mode, s, PlainSettings(1, 0));
    ::chmod(m.Machine().Host("APP/EDIT.EXE").c_str(), permissions);
    platform::host::FailNthCall(FileOp::kLink, 1, EPERM);
    int incomplete = 0;
    std::function<void()> check = [&] {
      for (const auto& [name, content] : m.Files("APP")) {
        if (name.rfind("~UPD", 0) != 0 || content == s.next || content == s.old) continue;
        EXPECT_EQ(ModeOf(m.Machine().Host("APP/" + name)), 0600u) << name << " while it is written";
        ++incomplete;
      }
      platform::host::BeforeNthCall(FileOp::kWrite, 1, check);
    };
    platform::host::BeforeNthCall(FileOp::kWrite, 1, check);
    ASSERT_TRUE(m.Run().ok);
    EXPECT_EQ(display.Finish(), "");
    EXPECT_GE(incomplete, 2) << "the new file and the copy kept as EDIT.old, each seen while written";
    EXPECT_EQ(CheckSuccess(mode, s, m.Files("APP")), "");
    EXPECT_EQ(ModeOf(m.Machine().Host("APP/EDIT.old")), permissions);
    EXPECT_EQ(ModeOf(m.Machine().Host("APP/EDIT.EXE")), permissions);
  }
}

// A log name held by a link or a device is never written through, and a target that is the log
// file itself is not emptied before it is identified: that run has no log, and the update goes on.
TEST(TransactionSafety, TheLogIsNeverWrittenThroughALinkOrOverTheTarget) {
  for (const SystemKind kind : {SystemKind::kWinNt, SystemKind::kWin31}) {
    for (const std::string planted : {"link", "dangling link", "fifo", "target"}) {
      SCOPED_TRACE(planted + (kind == SystemKind::kWin31 ? " win31" : " winnt"));
      UpdateMachine m(kind);
      const bool target = planted == "target";
      const std::string name = target ? "uqarnlog.txt" : "EDIT.EXE";
      const std::string old = OldContent(4000), next = NewContent(old);
      m.Machine().Write("APP/" + name, old);
      m.Machine().Write("victim.txt", "someone else's file");
      const auto log = m.Machine().Host("APP/uqarnlog.txt");
      if (planted == "link") std::filesystem::create_symlink(m.Machine().Host("victim.txt"), log);
      if (planted == "dangling link") std::filesystem::create_symlink(m.Machine().Host("nowhere.txt"), log);
      if (planted == "fifo") ::mkfifo(log.c_str(), 0644);
      update::SettingsBlock settings = PlainSettings(1, 1);
      settings.writeLog = 1;
      m.MakeUpdate({{name, old}}, {name, next}, settings);
      auto& display = m.Play("open -> \"C:\\\\APP\\\\" + std::string(target ? "UQARNLOG.TXT" : "EDIT.EXE") +
                             "\"\ndialog 10303\n");
      ::testing::internal::CaptureStderr();
      EXPECT_TRUE(m.Run().ok);
      const std::string errors = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(display.Finish(), "");
      EXPECT_EQ(m.Machine().Read("APP/" + name), next);
      EXPECT_EQ(m.Machine().Read("victim.txt"), "someone else's file");
      EXPECT_FALSE(m.Machine().Exists("nowhere.txt"));
      EXPECT_NE(errors.find("no log is written"), std::string::npos) << errors;
    }
  }
}

// Another run holds the target's folder: this one says so and fails before it touches anything.
TEST(TransactionSafety, AnotherRunInTheFolderIsNamedAndNothingIsTouched) {
  UpdateMachine m;
  const Mode mode{1, 0, 0};
  const Scenario s = ScenarioFor(mode, 3000);
  update::SettingsBlock settings = PlainSettings(1, 0);
  settings.writeLog = 1;
  for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
  m.Machine().Write("APP/uqarnlog.txt", "the other run's log");
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    const int folder = ::open(m.Machine().Host("APP").c_str(), O_RDONLY | O_DIRECTORY);
    ::flock(folder, LOCK_EX);
    if (::write(ready[1], "L", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  auto& display = m.Play(R"(open -> "C:\\APP\\EDIT.EXE"
message caption="Updater QARN" text="Another update is running in the folder of 'C:\\APP\\EDIT.EXE'. Please try again when it has finished." icon=stop -> ok
)");
  EXPECT_FALSE(m.Run().ok);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(display.Finish(), "");
  auto files = StartingFiles(s);
  files["uqarnlog.txt"] = "the other run's log";
  EXPECT_EQ(m.Files("APP"), files);
}

// A staged copy left by a killed run is recognised and deleted by the next run in that folder;
// files that only look alike stay.
TEST(TransactionSafety, ALaterRunDeletesADeadRunsStagedCopiesAndNothingElse) {
  UpdateMachine m;
  const Mode mode{1, 1, 0};
  const Scenario s = ScenarioFor(mode, 3000);
  auto& display = Prepare(m, mode, s, PlainSettings(1, 1));
  m.Machine().Write("APP/~UPD12AB.TMP", "a dead run's staged copy");
  m.Machine().Write("APP/~upd12ab.tmp", "not ours: another program's name");
  m.Machine().Write("APP/~UPD12AB.TMPX", "not ours");
  m.Machine().Write("elsewhere.txt", "linked");
  std::filesystem::create_symlink(m.Machine().Host("elsewhere.txt"), m.Machine().Host("APP/~UPD0000.TMP"));
  ASSERT_TRUE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
  EXPECT_TRUE(std::filesystem::is_symlink(m.Machine().Host("APP/~UPD0000.TMP")));
  std::filesystem::remove(m.Machine().Host("APP/~UPD0000.TMP"));
  EXPECT_EQ(m.Files("APP"), (std::map<std::string, std::string>{{"EDIT.EXE", s.next},
                                                                 {"~upd12ab.tmp", "not ours: another program's name"},
                                                                 {"~UPD12AB.TMPX", "not ours"}}));
}

// The shared temporary folder never holds a file of the run, not even for a moment: a run killed
// there would leave a file that no later run could tell from another program's.
TEST(TransactionSafety, NothingOfTheRunEverStandsInTheSharedTemporaryFolder) {
  UpdateMachine m;
  const Mode mode{1, 0, 0};
  const Scenario s = ScenarioFor(mode, 3000);
  auto& display = Prepare(m, mode, s, PlainSettings(1, 0));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, m.Machine().Host("TEMP").c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ASSERT_TRUE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
  alignas(struct inotify_event) char events[4096];
  const ssize_t got = read(watch, events, sizeof events);
  for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
    const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
    ADD_FAILURE() << (event->len > 0 ? event->name : "?") << " was made in the temporary folder";
    at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
  }
  ::close(watch);
  EXPECT_EQ(CheckSuccess(mode, s, m.Files("APP")), "");
}

// outputNaming above 3 writes into the current folder: the caller (and so the success message),
// and the log name that file by its full path.
TEST(TransactionSafety, AnOutputInTheCurrentFolderIsNamedByItsFullPath) {
  UpdateMachine m;
  const Mode mode{3, 0, 0};
  const Scenario s = ScenarioFor(mode, 3000);
  update::SettingsBlock settings = PlainSettings(4, 0);
  settings.writeLog = 1;
  auto& display = Prepare(m, mode, s, settings);
  m.Machine().Write("WORK/keep", "");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(m.Machine().Host("WORK"));
  const auto result = m.Run();
  std::filesystem::current_path(before);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(result.output, "C:\\WORK\\RENAMED.EXE");
  EXPECT_EQ(result.target, "C:\\WORK\\RENAMED.EXE");
  EXPECT_EQ(m.Machine().Read("WORK/RENAMED.EXE"), s.next);
  EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), s.old);
  const std::string log = m.Machine().Read("APP/uqarnlog.txt");
  EXPECT_NE(log.find("New File Info...\r\nFile Path: C:\\WORK\\RENAMED.EXE\r\n"), std::string::npos) << log;
}

// On Windows 3.1 every call of the transaction sees a long output name in its short form; the
// caller still gets the name the update gave.
TEST(TransactionSafety, ALongOutputNameOnWindows31) {
  UpdateMachine m(SystemKind::kWin31);
  const Mode mode{3, 0, 0};
  const Scenario s = ScenarioFor(mode, 3000);
  update::SettingsBlock settings = PlainSettings(3, 0);
  settings.outputName = "Renamed File.exe";
  auto& display = Prepare(m, mode, s, settings);
  const auto result = m.Run();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(result.output, "C:\\APP\\Renamed File.exe");
  auto files = m.Files("APP");
  EXPECT_EQ(files["EDIT.EXE"], s.old);
  files.erase("EDIT.EXE");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, s.next) << files.begin()->first;
}

}  // namespace
}  // namespace tests::update_e2e
