// A temporary folder that fills up while the new file is rebuilt in it: the write that falls short
// or fails ends the rebuild at once as a write failure, with its reason on standard error and in the
// update log -- never as a checksum that does not match, with the engine's assertion box.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"

namespace tests::update_e2e {
namespace {

// The process may write no file larger than `bytes` while it lives; past it, a write falls short
// and the next one fails, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit {bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  struct rlimit saved_ {};
  void (*previous_)(int) = SIG_DFL;
};

TEST(FullDisk, AWriteThatFailsEndsTheRebuildWithItsReason) {
  for (const bool compressedOnly : {false, true}) {
    SCOPED_TRACE(compressedOnly ? "compressed blocks" : "difference blocks");
    UpdateMachine m;
    const Mode mode{1, 0, 0};
    const Scenario s = ScenarioFor(mode, 300000);
    for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
    update::SettingsBlock settings = PlainSettings(1, 0);
    settings.writeLog = 1;
    m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings, std::nullopt, compressedOnly);
    auto& display = m.Play(ScriptFor(mode, s));  // the progress window, and no message box at all
    testing::internal::CaptureStderr();
    bool ok;
    {
      const FileSizeLimit full(100000);
      ok = m.Run().ok;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(display.Finish(), "");
    EXPECT_NE(err.find("the rebuilt file cannot be written: File too large"), std::string::npos) << err;
    auto files = m.Files("APP");
    const std::string log = files["uqarnlog.txt"];
    EXPECT_NE(log.find("\r\n\r\nthe rebuilt file cannot be written: File too large\r\nUpdate was unsuccessful.\r\n"),
              std::string::npos)
        << log;
    files.erase("uqarnlog.txt");
    EXPECT_EQ(files, StartingFiles(s));
  }
}

}  // namespace
}  // namespace tests::update_e2e
