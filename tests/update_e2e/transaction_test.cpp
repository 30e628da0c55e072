// Whole updates through the script backend: every naming mode with every keep mode (the question
// answered Yes and No), the save dialog and its cancel, the times on both paths, the full bar,
// what the caller gets back, and the failures that must leave everything as it was.
#include <gtest/gtest.h>

#include <string>

#include "fs/file_ops.h"
#include "platform/gdi/draw_op.h"
#include "platform/kernel/system_info.h"
#include "update/perform_update.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"
#include "tools/maker/make_update.h"

namespace tests::update_e2e {
namespace {

using platform::host::SystemKind;

// What one run leaves for the checks: the caller's view in result, the folder's contents in files,
// and the script's own verdict in failure, which the tests expect to be empty.
struct ModeRun {
  bool ok = false;
  std::map<std::string, std::string> files;
  std::string failure;  // the script's
  UpdateMachine::Result result;
};

// Runs one mode on a fresh machine.
ModeRun RunMode(UpdateMachine& m, const Mode& mode, const Scenario& s, update::SettingsBlock settings) {
  // The order matters: the starting files and the update must exist, and the script must be
  // installed, before Run starts. Finish and the folder listing come afterwards, so that they
  // describe the finished run.
  for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
  auto& display = m.Play(ScriptFor(mode, s));
  ModeRun run;
  run.result = m.Run();
  run.ok = run.result.ok;
  run.failure = display.Finish();
  run.files = m.Files("APP");
  return run;
}

// The parameter is the system, not the mode. The modes are looped over inside the test, so one
// instance covers them all on one system, and the trace has to name the mode that failed.
class EveryMode : public ::testing::TestWithParam<SystemKind> {};

TEST_P(EveryMode, EndsAsTheModeSaysAndReportsThePaths) {
  for (const Mode& mode : AllModes()) {
    SCOPED_TRACE(mode.Name());
    UpdateMachine m(GetParam());
    const Scenario s = ScenarioFor(mode, 30000);
    update::SettingsBlock settings = PlainSettings(mode.naming, mode.keep);
    settings.openFolder = 1;
    const ModeRun run = RunMode(m, mode, s, settings);
    // The script's verdict is checked before the assertion on ok, because that assertion leaves
    // the test at once and the reason for a failed run would then go unreported.
    EXPECT_EQ(run.failure, "");
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(CheckSuccess(mode, s, run.files), "");
    EXPECT_EQ(run.result.target, "C:\\APP\\EDIT.EXE");
    // The target is the file picked in the open dialog, while the output depends on the naming
    // mode. With naming 2, for example, they are EDIT.EXE and EDIT2.EXE in the same folder.
    EXPECT_EQ(run.result.output, "C:\\APP\\" + s.output);
    EXPECT_EQ(run.result.openFolder, 1);
  }
}

// The generator's text becomes part of the test's name, where gtest accepts no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Systems, EveryMode, ::testing::Values(SystemKind::kWinNt, SystemKind::kWin31),
                         [](const auto& param) { return param.param == SystemKind::kWinNt ? "winnt" : "win31"; });

TEST(Transaction, CancellingTheSaveDialogLeavesEverythingAndDeletesTheTemporaryFile) {
  UpdateMachine m;
  const Mode mode{0, 0, 0};
  const Scenario s = ScenarioFor(mode, 5000);
  for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, PlainSettings(0, 0));
  auto& display = m.Play(R"(open -> "C:\\APP\\EDIT.EXE"
dialog 10303
save title="Save Updated File As" filter="All Files (*.*)|*.*" name="SAVED.EXE" -> cancel
)");
  // PerformUpdate is called directly here, so that the test owns the buffers. They and the flag
  // start with recognisable values; a write on the failing path would show even if it stored an
  // empty string or a zero.
  char target[260] = "untouched";
  char output[260] = "untouched";
  std::int16_t flag = 77;
  EXPECT_FALSE(update::PerformUpdate(UpdateMachine::kUpdatePath, target, output, &flag));
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(m.Files("APP"), StartingFiles(s));
  EXPECT_STREQ(target, "untouched");  // nothing is changed on failure
  EXPECT_STREQ(output, "untouched");
  EXPECT_EQ(flag, 77);
  // The companion library may remain in a subfolder of TEMP, because the machine is still set up
  // at this point. The name is therefore searched for within the listed path instead of being
  // compared whole.
  for (const auto& [name, content] : m.Files("TEMP")) {
    EXPECT_NE(name.find("UQARN32.DLL"), std::string::npos) << name << ": the rebuilt file is deleted";
  }
}

// A second update with keep 0: ".old" holds the version this update replaced, as a single backup
// does, and the log says that an earlier copy went. A folder of that name still stops the update.
TEST(Transaction, AnEarlierOldCopyIsReplacedOnceTheCurrentOneIsSafe) {
  for (const int naming : {1, 2}) {
    for (const bool folder : {false, true}) {
      SCOPED_TRACE(std::to_string(naming) + (folder ? " folder" : " file"));
      UpdateMachine m;
      const Mode mode{naming, 0, 0};
      const Scenario s = ScenarioFor(mode, 5000);
      auto files = StartingFiles(s);
      // Only the extension changes: EDIT.EXE gives EDIT.old with naming 1, and EDIT2.EXE gives
      // EDIT2.old with naming 2.
      const std::string oldName = s.output.substr(0, s.output.rfind('.')) + ".old";
      if (folder) {
        // The file inside makes the folder non-empty, so no plain rename can take its place, and
        // it gives the listing of APP an entry by which the folder's survival can be checked.
        m.Machine().Write("APP/" + oldName + "/inside", "x");
      } else {
        files[oldName] = "an older copy the user kept";
      }
      for (const auto& [name, content] : files) m.Machine().Write("APP/" + name, content);
      update::SettingsBlock settings = PlainSettings(naming, 0);
      settings.writeLog = 1;
      m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
      auto& display = m.Play(ScriptFor(mode, s));
      const bool ok = m.Run().ok;
      EXPECT_EQ(display.Finish(), "");
      auto after = m.Files("APP");
      // Indexing the map yields an empty string if there is no log, where at() would throw. The
      // entry is then erased because neither comparison below expects a log among the files.
      const std::string log = after["uqarnlog.txt"];
      after.erase("uqarnlog.txt");
      if (folder) {
        EXPECT_FALSE(ok);
        files[oldName + "/inside"] = "x";
        EXPECT_EQ(after, files);
        continue;
      }
      ASSERT_TRUE(ok);
      EXPECT_EQ(CheckSuccess(mode, s, after), "");
      EXPECT_NE(log.find("The earlier copy C:\\APP\\" + oldName + " was replaced by the file this update replaces.\r\n"),
                std::string::npos)
          << log;
    }
  }
}

// Naming 3 takes the output's name from the settings. Each of these names would lead out of the
// target's folder or into a subfolder, and each must fail the update with APP unchanged.
TEST(Transaction, NamesFromTheUpdateFileMustBeBare) {
  for (const char* name : {"..\\EVIL.EXE", "C:\\EVIL.EXE", "SUB/EVIL.EXE", ".."}) {
    UpdateMachine m;
    const Mode mode{3, 0, 0};
    const Scenario s = ScenarioFor(mode, 3000);
    for (const auto& [n, content] : StartingFiles(s)) m.Machine().Write("APP/" + n, content);
    update::SettingsBlock settings = PlainSettings(3, 0);
    settings.outputName = name;
    m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
    auto& display = m.Play(ScriptFor(mode, s));
    EXPECT_FALSE(m.Run().ok) << name;
    EXPECT_EQ(display.Finish(), "");
    EXPECT_EQ(m.Files("APP"), StartingFiles(s)) << name;
    // From C:\APP both "..\EVIL.EXE" and "C:\EVIL.EXE" lead to the root of the drive, which the
    // listing of APP does not cover, so it is looked at separately.
    EXPECT_FALSE(m.Machine().Exists("EVIL.EXE"));
    EXPECT_FALSE(m.Machine().Exists("APP/SUB"));
  }
}

TEST(Transaction, TheBarStandsFullForOneSecondBeforeTheWindowGoes) {
  UpdateMachine m;
  const Mode mode{1, 1, 0};
  const Scenario s = ScenarioFor(mode, 3000);
  m.Machine().Write("APP/EDIT.EXE", s.old);
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, PlainSettings(1, 1));
  auto& display = m.Play(ScriptFor(mode, s));
  ASSERT_TRUE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
  // The last fill of the bar covers the whole black rectangle but its border.
  const platform::gdi::DrawOp* last = nullptr;
  // Each match overwrites the one before, so the pointer ends at the final fill drawn in the
  // progress window. It stays null if there was none, which the assertion catches before it is
  // used.
  for (const auto& record : display.Draws()) {
    if (record.windowName == "dialog 10303" && record.op.kind == platform::gdi::DrawKind::kFillRect) last = &record.op;
  }
  ASSERT_NE(last, nullptr);
  EXPECT_GT(last->rect.Width(), 100);
  // The status line: the analysis, then the rebuild with the target's path.
  std::vector<std::string> texts;
  // The prefix is 24 characters long including its last space, so substr(24) leaves the quoted
  // text. The transcript doubles backslashes inside the quotes, hence four in the literal below.
  // Comparing whole vectors also fixes the order and rules out any further text.
  for (const std::string& line : display.Transcript()) {
    if (line.rfind("text control 10303/1450 ", 0) == 0) texts.push_back(line.substr(24));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"\"Analyzing Data\"", "\"Patching File:  C:\\\\APP\\\\EDIT.EXE\""}));
}

TEST(Transaction, WaitWatchesTheTickCountForWholeSeconds) {
  UpdateMachine m;  // a virtual clock that moves 10 ms at every reading
  const std::uint32_t before = platform::kernel::GetTickCount();
  update::Wait(1);
  const std::uint32_t after = platform::kernel::GetTickCount();
  // The upper bound leaves room for the readings themselves. If Wait takes one reading as its
  // start and stops at the first one 1000 ms later, the start is 10 ms after before, the stop at
  // 1010 and after at 1020. The unsigned difference stays right even if the count wraps.
  EXPECT_GE(after - before, 1000u);
  EXPECT_LE(after - before, 1030u);
}

// Times by their four sources, on the 32-bit path (64-bit times) and the 16-bit path (the DOS
// date and time, to two seconds).
TEST(Transaction, TheNewFileGetsItsTimeFromTheChosenSourceOnBothPaths) {
  // The three times differ, so a wrong source cannot pass unnoticed. All are even numbers of
  // seconds, so the two-second DOS time holds them exactly and both paths can be compared for
  // equality.
  constexpr std::int64_t kRecorded = 981173106;  // 2001-02-03, when the new version was made
  constexpr std::int64_t kUpdateFile = 1000000000;
  constexpr std::int64_t kTarget = 900000000;
  for (const SystemKind kind : {SystemKind::kWinNt, SystemKind::kWin31}) {
    for (const int source : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::to_string(source) + (kind == SystemKind::kWin31 ? " win31" : " winnt"));
      UpdateMachine m(kind);
      const Mode mode{2, 0, 0};
      const Scenario s = ScenarioFor(mode, 3000);
      m.Machine().Write("APP/EDIT.EXE", s.old);
      m.SetModified("APP/EDIT.EXE", kTarget);
      update::SettingsBlock settings = PlainSettings(2, 0);
      settings.writeTimeSource = static_cast<std::uint8_t>(source);
      settings.creationTimeSource = static_cast<std::uint8_t>(source);
      m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings, kRecorded);
      // This must follow MakeUpdate, since writing the update file would give it the current time
      // again.
      m.SetModified("UPD/APP.UPD", kUpdateFile);
      const std::int64_t before = std::time(nullptr);
      auto& display = m.Play(ScriptFor(mode, s));
      ASSERT_TRUE(m.Run().ok);
      EXPECT_EQ(display.Finish(), "");
      const std::int64_t got = m.Modified("APP/EDIT2.EXE");
      switch (source) {
        // The clock is read before the run, and the DOS time may round down to an even second: a
        // file written at second 1001 reads back as 1000. The bound therefore allows two seconds.
        case 0: EXPECT_GE(got, before - 2); break;  // the rebuilt file's own time: now
        case 1: EXPECT_EQ(got, kUpdateFile); break;
        case 2: EXPECT_EQ(got, kRecorded); break;
        case 3: EXPECT_EQ(got, kTarget); break;
      }
      EXPECT_EQ(m.Modified("APP/EDIT.EXE"), kTarget);  // the kept target is not touched
    }
  }
}

// Splits at each CR LF and keeps empty lines: "a\r\n\r\nb\r\n" gives "a", "" and "b". Text after
// the last line end is dropped, so a log whose final line is not terminated would lose it here.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(Transaction, TheLogOfASuccessDescribesBothFiles) {
  for (const SystemKind kind : {SystemKind::kWinNt, SystemKind::kWin31}) {
    UpdateMachine m(kind);
    const Mode mode{2, 0, 0};
    const Scenario s = ScenarioFor(mode, 5000);
    update::SettingsBlock settings = PlainSettings(2, 0);
    settings.writeLog = 1;
    const ModeRun run = RunMode(m, mode, s, settings);
    ASSERT_TRUE(run.ok);
    const auto lines = LogLines(run.files.at("uqarnlog.txt"));
    const bool dates = kind == SystemKind::kWinNt;
    // Each file's description is two lines longer on Windows NT than on Windows 3.1, which makes
    // 13 lines instead of 9 and moves the second heading from index 5 to 7. The exact count is
    // asserted first because the fixed indexes below rely on it.
    ASSERT_EQ(lines.size(), dates ? 13u : 9u) << run.files.at("uqarnlog.txt");  // no version lines
    EXPECT_EQ(lines[0].substr(24), " Beginning update.");
    EXPECT_EQ(lines[2], "Original File Info...");
    EXPECT_EQ(lines[3], "File Path: C:\\APP\\EDIT.EXE");
    const std::size_t second = dates ? 7 : 5;
    EXPECT_EQ(lines[second], "New File Info...");
    EXPECT_EQ(lines[second + 1], "File Path: C:\\APP\\EDIT2.EXE");
    if (dates) {
      EXPECT_EQ(lines[second + 3].rfind("Modification Date: ", 0), 0u);
    }
    EXPECT_EQ(lines.back(), "Update was successful.");
  }
}

TEST(Transaction, CancellingInTheProgressWindowFailsAndSaysSoInTheLog) {
  UpdateMachine m;
  const Mode mode{1, 0, 0};
  const Scenario s = ScenarioFor(mode, 400000);
  m.Machine().Write("APP/EDIT.EXE", s.old);
  update::SettingsBlock settings = PlainSettings(1, 0);
  settings.writeLog = 1;
  m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
  // The click presses button 2 while the progress window is up. The question that follows defaults
  // to no, so the script has to answer yes for the run to stop.
  auto& display = m.Play(R"(open -> "C:\\APP\\EDIT.EXE"
dialog 10303
click 2 in=10303
message text="The update process is not complete. Are you sure that you want to quit?" icon=exclamation default=no -> yes
)");
  EXPECT_FALSE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), s.old);
  // Keep 0 would leave EDIT.old after a success, so its absence, together with the unchanged
  // target, shows that the cancelled run left no half-finished exchange.
  EXPECT_FALSE(m.Machine().Exists("APP/EDIT.old"));
  const auto lines = LogLines(m.Machine().Read("APP/uqarnlog.txt"));
  // The check for two lines keeps the index below from wrapping around on a shorter log. An empty
  // line separates the closing verdict from what was logged before it.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "Update was unsuccessful.");
}

}  // namespace
}  // namespace tests::update_e2e
