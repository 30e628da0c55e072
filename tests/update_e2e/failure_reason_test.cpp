// A failed update says why, for whoever started it: the path and the system's own words, on
// standard error and in the update log just before "Update was unsuccessful.", while the person
// sees the language library's message alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/host/host_io.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"

namespace tests::update_e2e {
namespace {

using platform::host::FileOp;

TEST(FailureReason, TheSystemsReasonAndThePathGoToStandardErrorAndTheLog) {
  struct Case {
    FileOp op;  // its last call in a good run fails
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {FileOp::kRename, EACCES, "C:\\APP\\EDIT.EXE: Permission denied"},  // the new file taking the name
      {FileOp::kFlush, EIO, "C:\\APP\\: the copy cannot be written to the disk in this folder: Input/output error"},
  };
  const Mode mode{1, 1, 0};
  const Scenario s = ScenarioFor(mode, 20000);
  update::SettingsBlock settings = PlainSettings(1, 1);
  settings.writeLog = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    int calls = 0;
    {
      UpdateMachine m;
      for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
      m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
      m.Play(ScriptFor(mode, s));
      ASSERT_TRUE(m.Run().ok);
      calls = platform::host::CallCount(c.op);
    }
    UpdateMachine m;
    for (const auto& [name, content] : StartingFiles(s)) m.Machine().Write("APP/" + name, content);
    m.MakeUpdate({{"EDIT.EXE", s.old}}, {"EDIT2.EXE", s.next}, settings);
    m.Play("open -> \"C:\\\\APP\\\\EDIT.EXE\"\ndialog 10303\n");
    platform::host::FailNthCall(c.op, calls, c.error);
    testing::internal::CaptureStderr();
    const bool ok = m.Run().ok;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find(std::string("uqarn: the update failed: ") + c.reason + "\n"), std::string::npos) << err;
    const std::string log = m.Machine().Read("APP/uqarnlog.txt");
    EXPECT_NE(log.find(std::string("\r\n\r\n") + c.reason + "\r\nUpdate was unsuccessful.\r\n"), std::string::npos) << log;
    EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), s.old);
  }
}

}  // namespace
}  // namespace tests::update_e2e
