// The script backend: answers, actions after so many looks, checks, mismatches and winding down,
// the transcript, and the display chosen by the host profile.
#include "platform/display/script_display.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/display/display_selector.h"
#include "platform/gdi/device_context.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/painting.h"
#include "platform/user/window_styles.h"
#include "tests/support/test_machine.h"

namespace platform::display {
namespace {

using namespace platform::user;

// Counts the commands from button 3. It outlives a test, so a test that reads it sets it to 0
// first.
int gClicks = 0;

// The dialog's procedure for these tests. In WM_COMMAND the control id is in wParam and the
// notification code in the high word of lParam. Each way out gives its own result: OK and Cancel
// their ids, a double click in the list 100 plus the index of the item.
bool Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return true;
    case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 17; return true;
    case WM_COMMAND:
      if (wParam == 100 && HIWORD(lParam) == LBN_DBLCLK) EndDialog(dialog, 100 + ListBoxGetCurSel(GetDlgItem(dialog, 100)));
      if (wParam == 3) ++gClicks;
      if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, static_cast<int>(wParam));
      return true;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const gdi::HDC dc = BeginPaint(dialog, paint);
      // Leaves the transcript line starting "draw dialog 77 text 4," that the first test looks
      // for.
      gdi::TextOut(dc, 4, 4, "painted");
      EndPaint(dialog, paint);
      return true;
    }
    default: return false;
  }
}

// Makes each control a visible child that Tab can reach; the caller adds only the styles of its
// class. The list box is 40 units high, the others 14.
module::DialogItem Item(std::uint16_t id, module::ControlClass cls, std::uint32_t style, int y, std::string text) {
  module::DialogItem item;
  item.id = id;
  item.controlClass = cls;
  item.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  item.x = 4;
  item.y = static_cast<std::int16_t>(y);
  item.cx = 80;
  item.cy = cls == module::ControlClass::kListBox ? 40 : 14;
  item.text = std::move(text);
  return item;
}

module::DialogTemplate Template() {
  using module::ControlClass;
  module::DialogTemplate t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  t.cx = 120;
  t.cy = 120;
  t.caption = "Scripted";
  t.font = module::DialogFont{8, "MS Sans Serif"};
  // The ids are those that the scripts and Proc() use. The list needs LBS_NOTIFY to report double
  // clicks, and LBS_HASSTRINGS to keep its strings although it is owner-drawn.
  t.items = {Item(1, ControlClass::kButton, BS_DEFPUSHBUTTON, 100, "OK"),
             Item(2, ControlClass::kButton, 0, 84, "Cancel"),
             Item(3, ControlClass::kButton, 0, 68, "Count"),
             Item(100, ControlClass::kListBox, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY, 4, "")};
  return t;
}

class ScriptDisplayTest : public ::testing::Test {
 protected:
  // The display is removed last, so that it is still there while the windows and the message queue
  // are cleared. A reference from Play() must not be used after this.
  void TearDown() override {
    ResetWindows();
    ClearMessageQueue();
    InstallDisplay(nullptr);
  }
  // Hands the display over to InstallDisplay() and returns a reference, so that the test can query
  // it while the program runs against it.
  ScriptDisplay& Play(std::string_view text) {
    auto parsed = ParseUiScript(text, "t.uis");
    EXPECT_TRUE(parsed.script) << parsed.error;
    auto display = std::make_unique<ScriptDisplay>(std::move(*parsed.script));
    ScriptDisplay& ref = *display;
    InstallDisplay(std::move(display));
    return ref;
  }
  // Runs the dialog to its end and gives its result. The template id 77 is what the scripts'
  // dialog steps name. The list gets its four items during WM_INITDIALOG, before the first expect
  // step is judged.
  int Run() {
    return DialogBoxIndirectParam({}, Template(), 77, kNoWindow,
                                  [](HWND d, UINT m, WPARAM w, LPARAM l) {
                                    if (m == WM_INITDIALOG) {
                                      for (const char* s : {"A", "B", "C", "D"}) ListBoxAddString(GetDlgItem(d, 100), s);
                                    }
                                    return Proc(d, m, w, l);
                                  },
                                  0);
  }
};

// Checks and actions take turns, so each expect step sees the effect of the action before it:
// nothing is selected (-1) until the select step picks index 2. The second click waits for its
// fourth look.
TEST_F(ScriptDisplayTest, PlaysActionsAndChecksInOrder) {
  gClicks = 0;
  auto& display = Play(
      "dialog 77 caption=\"Scripted\"\n"
      "expect 100 count=4\n"
      "click 3\n"
      "click 3 after=4\n"
      "expect 100 selected=-1\n"
      "select 100 2\n"
      "expect 100 selected=2\n"
      "dblclick 100 3\n");
  // The double click selects index 3, and Proc() ends the dialog with 100 + 3.
  EXPECT_EQ(Run(), 103);
  EXPECT_EQ(gClicks, 2);
  EXPECT_EQ(display.Finish(), "");
  // The transcript shows the dialog, its painting and the steps played.
  const auto& lines = display.Transcript();
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("create dialog 77 \"Scripted\""));
  EXPECT_TRUE(has("show dialog 77"));
  EXPECT_TRUE(has("destroy dialog 77"));
  // Only the start of the line is compared, up to the x position; what follows is left open.
  bool painted = false;
  for (const auto& line : lines) painted = painted || line.rfind("draw dialog 77 text 4,", 0) == 0;
  EXPECT_TRUE(painted);
}

TEST_F(ScriptDisplayTest, AMismatchIsReportedOnceAndTheProgramIsWoundDown) {
  auto& display = Play(
      "dialog 77\n"
      "message text=\"Go on?\" -> yes\n"
      "click 1\n");
  testing::internal::CaptureStderr();
  // The program waits in its dialog although the script expects a message box.
  EXPECT_EQ(Run(), IDCANCEL);  // closed while winding down
  // A yes/no box has no Cancel, so the next choice, No, is taken.
  EXPECT_EQ(MessageBox(kNoWindow, "Delete everything?", "Q", MB_YESNO), IDNO);  // the cautious answer
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string expected =
      "ui script line 2: expected message text=\"Go on?\" -> yes; came the program waiting for input in dialog 77";
  EXPECT_EQ(display.Failure(), expected);
  // Comparing the whole of standard error proves that the message box shown after the mismatch was
  // not reported as a second one.
  EXPECT_EQ(err, "uqarn: " + expected + "\n");
  // The steps left over do not replace the first mismatch.
  EXPECT_EQ(display.Finish(), expected);
}

TEST_F(ScriptDisplayTest, MessageBoxesAndFileDialogsAreMatchedAndAnswered) {
  auto& display = Play(
      "message caption=\"Updater QARN\" icon=stop buttons=okcancel default=cancel -> ok\n"
      "message text~=\"copy\" -> default\n"
      "save title=\"Save As\" filter=\"Text Files (*.txt)|*.txt\" name=\"readme.txt\" -> \"C:\\\\DOCS\\\\README.TXT\"\n"
      "open -> cancel\n");
  // MB_DEFBUTTON2 makes Cancel the default, which the step checks; the script still answers OK, so
  // the answer does not depend on the default.
  EXPECT_EQ(MessageBox(kNoWindow, "x", "Updater QARN", MB_OKCANCEL | MB_ICONSTOP | MB_DEFBUTTON2), IDOK);
  // The ~= form matches a part of the text. The second button of a yes/no box is No, so "default"
  // gives IDNO.
  EXPECT_EQ(MessageBox(kNoWindow, "Keep a copy?", "Updater QARN", MB_YESNO | MB_DEFBUTTON2), IDNO);
  FileDialogRequest save;
  save.save = true;
  save.title = "Save As";
  save.filters = {{"Text Files (*.txt)", "*.txt"}};
  save.fileName = "readme.txt";
  const FileDialogAnswer saved = CurrentDisplay().ShowFileDialog(save);
  EXPECT_EQ(saved.kind, FileDialogAnswer::Kind::kDosPath);
  // The path is escaped twice in the script above, once for C++ and once for the script, and
  // arrives with single backslashes.
  EXPECT_EQ(saved.path, "C:\\DOCS\\README.TXT");
  FileDialogRequest open;
  open.title = "Open";
  // The open step names no title, so the title "Open" is not compared.
  EXPECT_EQ(CurrentDisplay().ShowFileDialog(open).kind, FileDialogAnswer::Kind::kCancelled);
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(ScriptDisplayTest, StepsLeftOverAreAMismatchAtTheEnd) {
  auto& display = Play("message -> ok\n");
  // Captured only to keep the expected report out of the test's own output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(display.Finish(), "ui script line 1: expected message -> ok; came the end of the program");
  testing::internal::GetCapturedStderr();
}

TEST(DisplaySelectorTest, AScriptFromTheProfile) {
  tests::TestMachine machine;
  machine.Write("run.uis", "transcript \"run.txt\"\nmessage text=\"hello\" -> ok\n");
  machine.Profile().display = host::DisplayKind::kScript;
  machine.Profile().displayScript = machine.Host("run.uis");
  machine.Apply();
  // In a child process: a run that plays its script to the end exits as it likes...
  EXPECT_EXIT(
      {
        InstallDisplayFromProfile();
        MessageBox(kNoWindow, "hello", "t", MB_OK);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The child process wrote this file as it exited, without calling Finish() itself; the parent
  // can read it because files outlast the child.
  EXPECT_NE(machine.Read("run.txt").find("message box \"t\" [none, OK]: hello -> ok"), std::string::npos);
  // ...a mismatch makes it exit with 3...
  EXPECT_EXIT(
      {
        InstallDisplayFromProfile();
        MessageBox(kNoWindow, "other", "t", MB_OK);
        std::exit(0);
      },
      testing::ExitedWithCode(3), "expected message text=\"hello\" -> ok; came message box");
  // ...and a script that cannot be read ends it with 2 before anything runs.
  machine.Write("run.uis", "message -> perhaps\n");
  // Here the status comes from InstallDisplayFromProfile() itself, and the message names the
  // script file and its line.
  EXPECT_EXIT(std::exit(InstallDisplayFromProfile()), testing::ExitedWithCode(2), "run.uis:1: a message box is answered");
}

// Without a person to ask, nothing runs unless unattended was asked for; a display that is named
// but cannot be had is said, never replaced by another.
TEST(DisplaySelectorTest, ADisplayThatCannotBeHadEndsTheRunWithTwo) {
  struct Case {
    host::DisplayKind kind;
    const char* said;  // a regular expression over standard error
  };
  // Parentheses are escaped because the texts are regular expressions. The automatic choice has to
  // fail on both counts, with neither an X display nor a terminal.
  const Case cases[] = {
      {host::DisplayKind::kAuto, "no X display is named \\(DISPLAY is not set\\), and standard input and output are not a terminal"},
      {host::DisplayKind::kFltk, "display = fltk, but no X display is named"},
      {host::DisplayKind::kTty, "display = tty, but standard input and output are not a terminal"},
  };
  for (const Case& c : cases) {
    tests::TestMachine machine;
    machine.Profile().display = c.kind;
    machine.Apply();
    // DISPLAY and standard input are changed in the child process only, so the other tests keep
    // theirs. Exit code 99 keeps a failed redirection apart from the 2 that is expected.
    EXPECT_EXIT(
        {
          ::unsetenv("DISPLAY");
          if (!std::freopen("/dev/null", "r", stdin)) std::exit(99);
          std::exit(InstallDisplayFromProfile());
        },
        testing::ExitedWithCode(2), std::string(c.said) + ".*start it with --unattended or set display = unattended");
  }
  tests::TestMachine machine;
  machine.Profile().display = host::DisplayKind::kUnattended;
  machine.Apply();
  // The display is installed in the child, so the child has to check it and pass the verdict on as
  // 0 or 1. The notice on standard error is required as well.
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        const int status = InstallDisplayFromProfile();
        std::exit(status == 0 && CurrentDisplay().Name() == "unattended" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "running unattended");
}

}  // namespace
}  // namespace platform::display
