// The readme viewer: the text as the edit control gets it, its limit, Save As, Print through a
// stand-in spooler on the search path, and how the dialog ends.
#include "ui/readme_viewer.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/gdi/gdi_objects.h"
#include "platform/host/host_io.h"
#include "platform/user/dialog.h"
#include "ui/text_printer.h"
#include "ui/ui_test_fixture.h"

namespace ui {
namespace {

namespace user = platform::user;

class ReadmeViewerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    UsePrograms({});
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    UiTest::TearDown();
  }

  // PATH holds one folder with stand-ins for the named spoolers, each writing its arguments, one a
  // line, to PRINTED.TXT beside it (through a temporary name, so that a complete file appears).
  void UsePrograms(std::initializer_list<const char*> names) {
    const auto bin = machine_.Host("BIN" + std::to_string(++binCount_));
    std::filesystem::create_directories(bin);
    for (const char* name : names) {
      const auto program = bin / name;
      machine_.Write(program.lexically_relative(machine_.Root()).string(),
                     "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + Printed().string() + ".part\"\n/bin/mv \"" +
                         Printed().string() + ".part\" \"" + Printed().string() + "\"\n");
      ::chmod(program.c_str(), 0755);
    }
    ::setenv("PATH", bin.c_str(), 1);
  }
  std::filesystem::path Printed() const { return machine_.Host("PRINTED.TXT"); }

  // What the stand-in spooler was given, once it has run; "" when it did not run within 5 s.
  std::string WaitForPrinted() {
    for (int i = 0; i < 500 && !std::filesystem::exists(Printed()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return std::filesystem::exists(Printed()) ? machine_.Read("PRINTED.TXT") : "";
  }

  // The dialog made (hidden) with its procedure, for a readme at `path`.
  user::HWND Make(std::string_view path) {
    CurrentReadme().path = std::string(path);
    return user::CreateDialogParam(shell::Language().module, kReadmeDialogId, user::kNoWindow, ReadmeDialogProc, 0);
  }

  std::string savedPath_;
  int binCount_ = 0;
};

TEST_F(ReadmeViewerTest, TheTextIsShownUnchangedUpToItsLimit) {
  const std::string sample = "Release notes\r\n\r\n\tCaf\xE9 \x93quoted\x94\nlone LF, lone CR\rend";
  std::string full(kReadmeLimit, 'a');
  full.back() = 'z';
  struct Case {
    const char* what;
    std::string file;  // "" with `missing` for no file at all
    std::string shown;
    bool missing = false;
  } const cases[] = {
      {"an empty file", "", ""},
      {"line ends and ANSI characters as they are", sample, sample},
      {"65,534 bytes: whole", full, full},
      {"65,535 bytes: the first 65,534", full + "Y", full},
      {"much longer: the first 65,534", full + std::string(100000, 'b'), full},
      {"a NUL ends the text", std::string("before\0after", 12), "before"},
      {"no file", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(machine_.Host("README.TXT"));
    if (!c.missing) machine_.Write("README.TXT", c.file);
    Play("dialog 12029 caption=\"Please Read This\"\n");
    const user::HWND dialog = Make("C:\\README.TXT");
    ASSERT_NE(dialog, user::kNoWindow);
    const std::string shown = user::GetDlgItemText(dialog, kReadmeTextId);
    EXPECT_EQ(shown.size(), c.shown.size());
    EXPECT_TRUE(shown == c.shown);
    user::DestroyWindow(dialog);
  }
}

TEST_F(ReadmeViewerTest, TheDialogIsPreparedAndEndsWithOneOnlyForContinue) {
  machine_.Write("README.TXT", "Read me.");
  struct Case {
    const char* action;
    int result;
  } const cases[] = {
      {"click 1", 1},
      {"key enter", 1},
      {"key escape", 2},
      {"close", 2},
  };
  for (const Case& c : cases) {
    auto& display = Play(std::string("dialog 12029 caption=\"Please Read This\"\n"
                                     "expect 1006 text=\"Read me.\"\n") +
                         c.action + "\n");
    EXPECT_EQ(RunReadme(user::kNoWindow, "C:\\README.TXT"), c.result) << c.action;
    EXPECT_EQ(display.Finish(), "") << c.action;
    EXPECT_TRUE(user::TopLevelWindows().empty());
  }
  // Centred, the 3-D look, the normal-weight font (deleted with the dialog).
  Play("dialog 12029\n");
  const user::HWND dialog = Make("C:\\README.TXT");
  const user::Window* w = user::FindWindow(dialog);
  EXPECT_EQ(w->rect.left, (1024 - w->rect.Width()) / 2);
  EXPECT_EQ(w->rect.top, (768 - w->rect.Height()) / 2);
  EXPECT_TRUE(w->threeD);
  platform::gdi::LOGFONT font;
  ASSERT_TRUE(platform::gdi::GetObject(user::FindWindow(user::GetDlgItem(dialog, kReadmeTextId))->font, font));
  EXPECT_EQ(font.lfWeight, 400);
  const platform::gdi::HFONT made = CurrentReadme().font;
  user::DestroyWindow(dialog);
  EXPECT_FALSE(platform::gdi::GetObject(made, font));

  shell::Language().module = {};  // no template: the run goes on as after a close
  EXPECT_EQ(RunReadme(user::kNoWindow, "C:\\README.TXT"), -1);
}

TEST_F(ReadmeViewerTest, PrintGoesToLpElseLprAndIsDisabledWithoutEither) {
  machine_.Write("DOCS/README.TXT", "to the printer");
  struct Case {
    std::initializer_list<const char*> programs;
    const char* used;  // nullptr: the button is disabled
  } const cases[] = {
      {{}, nullptr},
      {{"lp"}, "lp"},
      {{"lpr"}, "lpr"},
      {{"lpr", "lp"}, "lp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used ? c.used : "none");
    std::filesystem::remove(Printed());
    UsePrograms(c.programs);
    EXPECT_EQ(PrintAvailable(), c.used != nullptr);
    auto& display = Play(std::string("dialog 12029\n") +
                         (c.used ? "expect 1001 enabled\nclick 1001\nclick 1\n" : "expect 1001 disabled\nclick 1\n"));
    EXPECT_EQ(RunReadme(user::kNoWindow, "C:\\DOCS\\README.TXT"), 1);  // the dialog stays open after Print
    EXPECT_EQ(display.Finish(), "");
    if (c.used) {
      // Its own name (from PATH) and the readme's host path, as one argument each.
      const std::string bin = ::getenv("PATH");
      EXPECT_EQ(WaitForPrinted(), bin + "/" + c.used + "\n" + machine_.Host("DOCS/README.TXT").string() + "\n");
    }
  }
  // A host path with spaces stays one argument.
  UsePrograms({"lp"});
  std::filesystem::remove(Printed());
  machine_.Write("My Documents/Read Me.txt", "spaces");
  const pid_t child = StartPrintJob(machine_.Host("My Documents/Read Me.txt"));
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(WaitForPrinted(), ::getenv("PATH") + std::string("/lp\n") + machine_.Host("My Documents/Read Me.txt").string() + "\n");
}

TEST_F(ReadmeViewerTest, SaveAsCopiesTheFileWhereThePersonChooses) {
  const std::string text = "Notes\r\n\x01\x02\xFF binary too";
  machine_.Write("README.TXT", text);
  const char* kSave = "save title=\"Save As\" name=\"readme.txt\" filter=\"Text Files (*.txt)|*.txt|All Files (*.*)|*.*\"";
  struct Case {
    const char* what;
    std::string answer;    // the save dialog's answer
    bool replace;          // the dialog asks whether to replace the file (answered yes)
    const char* written;   // the host file that must hold the copy afterwards, or nullptr
    const char* absent;    // a host file that must not exist afterwards, or nullptr
  } const cases[] = {
      {"a new file", R"("C:\\OUT\\COPY.TXT")", false, "OUT/COPY.TXT", nullptr},
      {"an existing file is replaced", R"("C:\\OUT\\OLD.TXT")", true, "OUT/OLD.TXT", nullptr},
      {"cancelled", "cancel", false, nullptr, "OUT/COPY.TXT"},
      {"a folder that does not exist", R"("C:\\NOWHERE\\COPY.TXT")", false, nullptr, "NOWHERE"},
      {"the readme file itself", R"("C:\\README.TXT")", true, "README.TXT", nullptr},  // left as it is
      {"the readme file by another spelling", R"("c:\\.\\readme.txt")", true, "README.TXT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(machine_.Host("OUT"));
    machine_.Write("OUT/OLD.TXT", "an older and longer text that is replaced whole");
    auto& display = Play(std::string("dialog 12029\nclick 1000\n") + kSave + " -> " + c.answer + "\n" +
                         (c.replace ? "message text~=\"replace\" -> yes\n" : "") + "click 1\n");
    EXPECT_EQ(RunReadme(user::kNoWindow, "C:\\README.TXT"), 1);
    EXPECT_EQ(display.Finish(), "");
    if (c.written) {
      EXPECT_EQ(machine_.Read(c.written), text);
    }
    if (c.absent) {
      EXPECT_FALSE(machine_.Exists(c.absent));
    }
    EXPECT_EQ(machine_.Read("README.TXT"), text);
  }
}

TEST_F(ReadmeViewerTest, AFailedCopyLeavesNoEmptyFileBehind) {
  machine_.Write("README.TXT", "the text");
  auto& display = Play("dialog 12029\nclick 1000\nsave -> \"C:\\\\COPY.TXT\"\nclick 1\n");
  // The first creation is Save As's own; the second is the copy's, which fails.
  platform::host::FailNthCall(platform::host::FileOp::kCreate, 2);
  EXPECT_EQ(RunReadme(user::kNoWindow, "C:\\README.TXT"), 1);
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(platform::host::CallCount(platform::host::FileOp::kCreate), 2);
  EXPECT_FALSE(machine_.Exists("COPY.TXT"));
}

}  // namespace
}  // namespace ui
