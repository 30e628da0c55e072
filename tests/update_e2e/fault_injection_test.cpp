// The proof that no failing file operation loses a file: a whole update is run once for every file
// operation it makes, with exactly that operation failing as the host would fail it, in every naming
// and keep mode and on both paths. After each run nothing may be lost (update_modes.h), and the
// update reports success exactly when the complete new file stands at the output name.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "platform/host/host_io.h"
#include "platform/user/message_queue.h"
#include "tests/update_e2e/answering_display.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"
#include "ui/progress_window.h"
#include "ui/search_window.h"

namespace tests::update_e2e {
namespace {

using platform::host::FileOp;
using platform::host::SystemKind;

constexpr FileOp kOps[] = {FileOp::kOpen,  FileOp::kCreate, FileOp::kRead,   FileOp::kWrite,
                           FileOp::kSeek,  FileOp::kClose,  FileOp::kFlush,  FileOp::kRename,
                           FileOp::kDelete, FileOp::kLink,  FileOp::kCopy,   FileOp::kMakeDir,
                           FileOp::kRemoveDir, FileOp::kSetAttributes, FileOp::kSetTimes};

const char* OpName(FileOp op) {
  static constexpr const char* kNames[] = {"open",   "create", "read",      "write",   "seek",
                                           "close",  "flush",  "rename",    "delete",  "link",
                                           "copy",   "mkdir",  "rmdir",     "chmod",   "utimes"};
  return kNames[static_cast<int>(op)];
}

// The keep value that decides the run.
int EffectiveKeep(const Mode& mode) { return mode.keep == 2 ? (mode.answer == 'y' ? 0 : 1) : mode.keep; }

// Whatever a failure shows, the run goes on as a person who wants the update would have it go.
void InstallAnswers(const Mode& mode, const Scenario& s) {
  platform::user::InstallDisplay(
      std::make_unique<AnsweringDisplay>("C:\\APP\\EDIT.EXE", "C:\\APP\\" + s.output, mode.answer == 'y'));
}

class FaultAtEveryOperation : public ::testing::TestWithParam<std::tuple<SystemKind, int>> {};

TEST_P(FaultAtEveryOperation, LosesNothing) {
  const SystemKind kind = std::get<0>(GetParam());
  const Mode mode = AllModes()[static_cast<std::size_t>(std::get<1>(GetParam()))];
  UpdateMachine m(kind);
  const Scenario s = ScenarioFor(mode, 6000);
  update::SettingsBlock settings = PlainSettings(mode.naming, mode.keep);
  settings.writeLog = 1;  // the log's own operations fail too
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);

  const auto reset = [&] {
    std::filesystem::remove_all(m.Machine().Host("APP"));
    for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
    ui::DestroyProgressWindow();
    ui::DestroySearchWindow();
    platform::user::ClearMessageQueue();
    platform::host::ClearFaults();
  };

  // A clean run counts the operations.
  reset();
  InstallAnswers(mode, s);
  ASSERT_TRUE(m.Run().ok);
  ASSERT_EQ(CheckSuccess(mode, s, m.Files("APP")), "");
  int counts[static_cast<int>(FileOp::kCount)] = {};
  for (const FileOp op : kOps) counts[static_cast<int>(op)] = platform::host::CallCount(op);

  int points = 0, succeeded = 0, strays = 0;
  for (const FileOp op : kOps) {
    for (int n = 1; n <= counts[static_cast<int>(op)]; ++n) {
      reset();
      InstallAnswers(mode, s);
      platform::host::FailNthCall(op, n);
      const bool ok = m.Run().ok;
      platform::host::ClearFaults();
      const auto files = m.Files("APP");
      ++points;
      succeeded += ok ? 1 : 0;
      const std::string lost = CheckNothingLost(mode, EffectiveKeep(mode), s, files, &strays);
      EXPECT_EQ(lost, "") << OpName(op) << " #" << n << " failing";
      const auto output = files.find(s.output);
      EXPECT_EQ(ok, output != files.end() && output->second == s.next)
          << OpName(op) << " #" << n << ": success is reported exactly when the new file is in place";
      // A failed run takes away what it made; only a deletion that failed may leave something.
      if (!ok && op != FileOp::kDelete) {
        auto left = files;
        left.erase("uqarnlog.txt");
        EXPECT_EQ(left, StartingFiles(s)) << OpName(op) << " #" << n << ": a failed run leaves everything as it was";
      }
    }
  }
  std::printf("%s %s: %d fault points (", kind == SystemKind::kWin31 ? "win31" : "winnt", mode.Name().c_str(), points);
  for (const FileOp op : kOps) {
    if (counts[static_cast<int>(op)]) std::printf(" %s %d", OpName(op), counts[static_cast<int>(op)]);
  }
  std::printf(" ), %d still succeeded, %d staged copies left behind\n", succeeded, strays);
  RecordProperty("fault_points", points);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FaultAtEveryOperation,
    ::testing::Combine(::testing::Values(SystemKind::kWinNt, SystemKind::kWin31), ::testing::Range(0, 16)),
    [](const auto& param) {
      return std::string(std::get<0>(param.param) == SystemKind::kWinNt ? "winnt_" : "win31_") +
             AllModes()[static_cast<std::size_t>(std::get<1>(param.param))].Name();
    });

}  // namespace
}  // namespace tests::update_e2e
