// Message boxes: what each style means, and the unattended answer.
#include "platform/user/message_box.h"

#include <gtest/gtest.h>

#include "platform/user/display_backend.h"

namespace platform::user {
namespace {

TEST(MessageBoxTest, DefaultAndCloseCommandsFollowTheStyle) {
  struct Case {
    unsigned style;
    int defaultButton;
    int closeCommand;
  } const cases[] = {
      {MB_OK | MB_ICONSTOP, IDOK, IDOK},                        // a lone OK also answers a close
      {MB_OKCANCEL, IDOK, IDCANCEL},                            //
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, IDCANCEL},        //
      {MB_YESNO | MB_ICONQUESTION, IDYES, 0},                   // no Cancel: a close is refused
      {MB_YESNO | MB_DEFBUTTON2, IDNO, 0},                      //
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, IDCANCEL},     //
      {MB_OK | MB_DEFBUTTON3, IDOK, IDOK},                      // default past the last button: the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultButtonOf(c.style), c.defaultButton) << std::hex << c.style;
    EXPECT_EQ(CloseCommandOf(c.style), c.closeCommand) << std::hex << c.style;
  }
}

TEST(MessageBoxTest, UnattendedTakesTheDefaultButtonAndLogsTheBox) {
  InstallDisplay(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(kNoWindow, "Stop the update?", "Updater QARN", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "uqarn: message box \"Updater QARN\" [question, Yes/No, default No]: Stop the update? -> No\n");
}

}  // namespace
}  // namespace platform::user
