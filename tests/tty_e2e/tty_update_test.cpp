// A whole update on the terminal display, as a person over ssh does it: the update executable runs
// on a pseudo-terminal, the test reads its screens and presses keys. Each dialog's screen is saved
// under build/screenshots (docs/screenshots holds copies).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "tests/support/test_files.h"
#include "tests/tty_e2e/pty_terminal.h"
#include "tests/support/bmp_test_writer.h"

namespace {

using tests::ProgramRun;
using tests::ReadBytes;
using tests::RunProgram;
using tests::TestFolder;
using tests::WriteBytes;
using Key = tests::PtyTerminal::Key;

// Builds an update with uqarn-tool, runs it on a pseudo-terminal and checks its screens, exit
// status and the files it leaves. The fixture makes a folder that stands for drive C: with two
// identical old copies of a file; Pack then runs the tool's make and pack steps and writes the
// host.ini that maps the drive to that folder. The tests start the packed program with the
// variables from Environment, which name that host.ini, and wait for a known text before they send
// a key, because a key sent too early could reach the wrong dialog.
const std::string kBin = UQARN_BINARY_DIR "/bin/";

class TtyUpdateTest : public testing::Test {
 protected:
  // Runs before each test and names the folder after it, so tests do not share files. The old and
  // new versions have the same name, hence the separate work/new folder.
  void SetUp() override {
    dir_ = TestFolder(std::string("tty_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    for (const char* folder : {"C/APP", "C/BACKUP", "C/TEMP", "work/new", "home"}) std::filesystem::create_directories(dir_ / folder);
    old_.resize(30000);
    for (std::size_t i = 0; i < old_.size(); ++i) old_[i] = static_cast<std::uint8_t>(i * 7 % 251);
    new_ = old_;
    // Same length, 400 bytes changed: at 9000 the old byte is 63000 % 251 = 250 and the new one is
    // the low byte of 9000, which is 40.
    for (std::size_t i = 9000; i < 9400; ++i) new_[i] = static_cast<std::uint8_t>(i);
    WriteBytes(dir_ / "work/EDIT.EXE", old_);
    WriteBytes(dir_ / "work/new/EDIT.EXE", new_);
    WriteBytes(dir_ / "C/APP/EDIT.EXE", old_);
    WriteBytes(dir_ / "C/BACKUP/EDIT.EXE", old_);
  }

  // Runs uqarn-tool from the build's bin folder and returns its status and output for the caller
  // to check.
  ProgramRun Tool(std::vector<std::string> args) const {
    args.insert(args.begin(), kBin + "uqarn-tool");
    return RunProgram(args);
  }

  // The update, searching drive C: (which finds both copies) and asking whether to keep the old
  // one, with a readme and a splash picture.
  std::filesystem::path Pack(const std::vector<std::string>& makeExtra = {}) {
    // The temporary stream closes at the end of the statement, so the readme is complete before
    // the pack step reads it.
    std::ofstream(dir_ / "work/readme.txt") << Readme();
    tests::BmpWriter bmp;
    // Read here, so a test that wants another width must set splashWidth_ before it calls Pack.
    bmp.width = splashWidth_;
    bmp.height = 24;
    bmp.bits.clear();
    for (int y = 0; y < bmp.height; ++y) {
      for (int x = 0; x < bmp.width; ++x) {
        // The cast keeps the low 8 bits, so the colours simply wrap on a wide picture: x = 52
        // gives 260, stored as 4 in red.
        bmp.bits.push_back(static_cast<std::uint8_t>(255 - x * 5));  // blue
        bmp.bits.push_back(static_cast<std::uint8_t>(y * 10));       // green
        bmp.bits.push_back(static_cast<std::uint8_t>(x * 5));        // red
      }
      // Earlier rows are already aligned, so rounding up the total pads just this row. A width of
      // 48 gives 144 bytes and needs no padding; a width of 5 would go from 15 to 16.
      bmp.bits.resize((bmp.bits.size() + 3) / 4 * 4);  // rows of whole words
    }
    WriteBytes(dir_ / "work/splash.bmp", bmp.Bytes());
      std::vector<std::string> make = {"make", (dir_ / "work/EDIT.EXE").string(), "--new", (dir_ / "work/new/EDIT.EXE").string(),
                                     "-o", (dir_ / "work/edit.upd").string(), "--search-disks", "--keep-old", "ask",
                                     "--prompt", "Choose the copy of the editor to update.", "-q", "-f"};
    make.insert(make.end(), makeExtra.begin(), makeExtra.end());
    const ProgramRun made = Tool(make);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a path.
    EXPECT_EQ(made.status, 0) << made.err;
    const ProgramRun pack = Tool({"pack", (dir_ / "work/edit.upd").string(), "-o", (dir_ / "work/Update").string(),
                                  "--readme", (dir_ / "work/readme.txt").string(), "--splash",
                                  (dir_ / "work/splash.bmp").string(), "-q", "-f"});
    EXPECT_EQ(pack.status, 0) << pack.err;
    // C:\TEMP becomes the C/TEMP folder made in SetUp, which is how tests can check that it ends
    // up empty.
    std::ofstream(dir_ / "host.ini") << "[system]\nkind = winnt\ntemp = C:\\TEMP\ndisplay = tty\n[drives]\nC = "
                                     << (dir_ / "C").string() << "\n";
    return dir_ / "work/Update";
  }

  // At least 46 lines, more than the terminals here have rows, so the last line can serve as proof
  // of scrolling.
  static std::string Readme() {
    std::string text = "Editor 2.0\r\n\r\nThis update brings the editor on your machine to version 2.0. It keeps your "
                       "settings and your documents as they are.\r\n\r\n";
    for (int i = 1; i <= 40; ++i) text += "Change " + std::to_string(i) + ": one more thing made better.\r\n";
    return text + "\r\nThe end of the readme.\r\n";
  }

  // The program gets exactly these variables. DISPLAY is left out on purpose, and LANG must stay
  // second because the plain-terminal test replaces it by index.
  std::vector<std::string> Environment(const char* term) const {
    return {"TERM=" + std::string(term), "LANG=C.UTF-8", "HOME=" + (dir_ / "home").string(),
            "UQARN_HOST=" + (dir_ / "host.ini").string(), "PATH=/usr/bin:/bin"};
  }

  void Shot(const tests::PtyTerminal& terminal, const std::string& name) const {
    const std::filesystem::path shots = std::filesystem::path(UQARN_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    std::ofstream(shots / ("tty-" + name + ".txt")) << terminal.Screen();
  }

  std::filesystem::path dir_;
  std::vector<std::uint8_t> old_, new_;
  int splashWidth_ = 48;
};

// Goes through the dialogs in order with the second copy chosen and the old one not kept, then
// checks both copies on the drive.
TEST_F(TtyUpdateTest, AWholeUpdateIsDoneWithTheKeyboard) {
  const std::filesystem::path update = Pack();
  tests::PtyTerminal terminal(30, 90);
  ASSERT_TRUE(terminal.Start({update.string()}, Environment("xterm-256color")));

  ASSERT_TRUE(terminal.WaitFor("Welcome")) << terminal.Screen();
  // WaitFor returns as soon as the word appears; the rest of the dialog may still be on its way,
  // and both the shot and Find need it complete.
  terminal.Settle();
  Shot(terminal, "splash");
  EXPECT_NE(terminal.Screen().find("▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"), std::string::npos)
      << "the picture, 48 pixels wide, is drawn in half blocks\n" << terminal.Screen();
  // Find gives the 0-based cell that Click expects, here the first letter of the button's label.
  const auto [row, col] = terminal.Find("Continue");
  terminal.Click(row, col);  // the mouse, as the terminal reports it

  ASSERT_TRUE(terminal.WaitFor("Please Read This")) << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "readme");
  EXPECT_NE(terminal.Screen().find("Editor 2.0"), std::string::npos) << terminal.Screen();
  // The end must be out of sight first, or finding it after the PgDn keys would prove nothing.
  EXPECT_EQ(terminal.Screen().find("The end of the readme."), std::string::npos) << terminal.Screen();
  terminal.Press(Key::kPageDown);
  terminal.Press(Key::kPageDown);
  terminal.Press(Key::kPageDown);
  ASSERT_TRUE(terminal.WaitFor("The end of the readme.")) << "PgDn scrolls the readme\n" << terminal.Screen();
  terminal.Press(Key::kEnter);  // Continue, the default button

  ASSERT_TRUE(terminal.WaitFor("Select a File to Update")) << terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor("Choose the copy of the editor to update.")) << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "select-file");
  // The first candidate is selected and its place shown; the second is chosen from the keyboard.
  ASSERT_TRUE(terminal.WaitFor("APP")) << terminal.Screen();
  // Two Tabs bring the focus to where Down moves the selection to the second copy.
  terminal.Press(Key::kTab);
  terminal.Press(Key::kTab);
  terminal.Press(Key::kDown);
  // Seen before Enter is pressed, so that the update is known to go to the copy in BACKUP.
  ASSERT_TRUE(terminal.WaitFor("BACKUP")) << "the location tree follows the selection\n" << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "select-file-second");
  terminal.Press(Key::kEnter);  // Update, the default button

  // The question comes from "--keep-old ask" in Pack; (?) is its icon drawn in characters.
  ASSERT_TRUE(terminal.WaitFor("(?)")) << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "keep-question");
  terminal.Text("n");  // No, by its underlined letter

  ASSERT_TRUE(terminal.WaitFor("█████")) << "the bar fills in blocks\n" << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "progress");

  // Allows 30 seconds instead of the default 20 for the update itself to finish.
  ASSERT_TRUE(terminal.WaitFor("successfully updated", std::chrono::seconds(30))) << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "final-message");
  terminal.Press(Key::kEnter);
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Screen();

  // The files are compared after Wait, when the program can no longer be writing them.
  EXPECT_EQ(ReadBytes(dir_ / "C/BACKUP/EDIT.EXE"), new_) << "the chosen copy is the new version";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "C/BACKUP/EDIT.old")) << "no old copy was asked for";
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), old_) << "the other copy is left alone";
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "C/TEMP"));
}

}  // namespace

TEST_F(TtyUpdateTest, ASplashWiderThanTheTerminalIsPassedOver) {
  splashWidth_ = 700;  // the dialog grows to 117 cells
  const std::filesystem::path update = Pack();
  tests::PtyTerminal terminal(30, 90);
  ASSERT_TRUE(terminal.Start({update.string()}, Environment("xterm-256color")));
  ASSERT_TRUE(terminal.WaitFor("< Continue >")) << terminal.Screen();
  terminal.Settle();
  // The splash has a Continue button too, so the readme's title is what tells the two dialogs
  // apart. The program is still running here; the terminal's destructor ends it.
  EXPECT_NE(terminal.Screen().find("Please Read This"), std::string::npos) << "no splash came first\n" << terminal.Screen();
}

// Without an X display, the profile's default display is the terminal that the run was started
// on; a cancelled update then ends with status 1.
TEST_F(TtyUpdateTest, WithoutAnXDisplayAutoTakesTheTerminal) {
  const std::filesystem::path update = Pack();
  // Replaces the profile that Pack wrote with "display = tty", so it must come after Pack.
  std::ofstream(dir_ / "host.ini") << "[system]\nkind = winnt\ntemp = C:\\TEMP\ndisplay = auto\n[drives]\nC = "
                                   << (dir_ / "C").string() << "\n";
  tests::PtyTerminal terminal(30, 90);
  ASSERT_TRUE(terminal.Start({update.string()}, Environment("xterm-256color")));  // no DISPLAY in it
  ASSERT_TRUE(terminal.WaitFor("Welcome")) << terminal.Screen();
  terminal.Press(Key::kEnter);
  ASSERT_TRUE(terminal.WaitFor("Please Read This")) << terminal.Screen();
  terminal.Press(Key::kEscape);
  ASSERT_TRUE(terminal.WaitFor("Select a File to Update")) << terminal.Screen();
  terminal.Settle();  // keys during the search are not for the dialog
  terminal.Press(Key::kEscape);  // Cancel
  ASSERT_TRUE(terminal.WaitFor("The update was unsuccessful.")) << terminal.Screen();
  terminal.Press(Key::kEnter);
  EXPECT_EQ(terminal.Wait(), 1) << terminal.Screen();
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), old_);
}

// Checks the fallback to plain characters: borders, buttons and icons are matched as ASCII text,
// and cancelling must leave both copies as they were.
TEST_F(TtyUpdateTest, OnAPlainTerminalOf80By24TheDialogsFitInCharactersOfItsOwn) {
  const std::filesystem::path update = Pack();
  tests::PtyTerminal terminal(24, 80);
  std::vector<std::string> env = Environment("vt100");  // no colours
  env[1] = "LANG=C";                                     // no Unicode
  ASSERT_TRUE(terminal.Start({update.string()}, env));
  // The splash is passed over; the readme (27 rows) loses empty rows to fit in 24.
  ASSERT_TRUE(terminal.WaitFor("+============================== Please Read This ==============================+"))
      << terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor("[ Print... ] [ Save As...] < Continue >")) << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "readme-80x24-plain");
  terminal.Press(Key::kEscape);  // the readme's Escape goes on, as its close box does
  ASSERT_TRUE(terminal.WaitFor("|  |#  C:\\")) << "the drive's icon as a character\n" << terminal.Screen();
  terminal.Press(Key::kEscape);  // Cancel
  ASSERT_TRUE(terminal.WaitFor("(X)  The update was unsuccessful.")) << terminal.Screen();
  terminal.Press(Key::kEnter);
  // Asks just that the run ended within the limit; the status itself is not checked here.
  EXPECT_NE(terminal.Wait(), -1) << "the run ends by itself\n" << terminal.Screen();
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), old_);
  EXPECT_EQ(ReadBytes(dir_ / "C/BACKUP/EDIT.EXE"), old_);
}

// The message gives columns first, while PtyTerminal takes rows first: (20, 70) is reported as "70
// by 20".
TEST_F(TtyUpdateTest, ATerminalTooSmallForADialogSaysSoUntilItIsMadeLarger) {
  const std::filesystem::path update = Pack();
  tests::PtyTerminal terminal(20, 70);
  ASSERT_TRUE(terminal.Start({update.string()}, Environment("xterm")));
  ASSERT_TRUE(terminal.WaitFor("too small for \"Please Read This\": it needs 80 by 24")) << terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor("has 70 by 20")) << terminal.Screen();
  terminal.Settle();
  Shot(terminal, "too-small");
  terminal.Press(Key::kEnter);  // nothing happens on a screen that shows no dialog
  // 26 rows and 80 columns meet the 80 by 24 that the message asked for.
  terminal.Resize(26, 80);
  // Finding the readme here also shows that the Enter pressed on the small screen was not kept and
  // applied to it.
  ASSERT_TRUE(terminal.WaitFor("< Continue >")) << "the dialog comes when there is room\n" << terminal.Screen();
  EXPECT_EQ(terminal.Screen().find("too small"), std::string::npos) << terminal.Screen();
  terminal.Press(Key::kEnter);
  ASSERT_TRUE(terminal.WaitFor("Select a File to Update")) << terminal.Screen();
}

TEST_F(TtyUpdateTest, CtrlCGivesTheTerminalBackAndRemovesTheStagingDirectory) {
  const std::filesystem::path update = Pack();
  tests::PtyTerminal terminal(30, 90);
  ASSERT_TRUE(terminal.Start({update.string()}, Environment("xterm-256color")));
  ASSERT_TRUE(terminal.WaitFor("Welcome")) << terminal.Screen();
  // Checked before the interrupt as well, so that the later check shows a real change back.
  EXPECT_FALSE(terminal.LineModesRestored());
  // The byte a terminal sends for Ctrl+C.
  terminal.Text("\x03");
  EXPECT_EQ(terminal.Wait(), 128 + SIGINT) << terminal.Screen();
  EXPECT_TRUE(terminal.LineModesRestored()) << "the shell gets a terminal that echoes again";
  // Relies on the alternate screen enabled in PtyTerminal's constructor: leaving it brings back
  // the earlier contents.
  EXPECT_EQ(terminal.Screen().find("Welcome"), std::string::npos) << "the full screen is left\n" << terminal.Screen();
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "C/TEMP"));
}

TEST_F(TtyUpdateTest, WhatGoesToStandardErrorMeanwhileIsShownWhenTheScreenIsGivenBack) {
  // No update log can be written where a folder stands under its name: the runtime says so on
  // standard error while the dialogs are on the screen.
  const std::filesystem::path update = Pack({"--log"});
  // Placed beside the first copy, the one this test updates by accepting the selection as it
  // stands.
  std::filesystem::create_directories(dir_ / "C/APP/uqarnlog.txt");
  tests::PtyTerminal terminal(30, 90);
  ASSERT_TRUE(terminal.Start({update.string()}, Environment("xterm")));
  ASSERT_TRUE(terminal.WaitFor("Please Read This")) << terminal.Screen();  // the splash is passed over
  terminal.Press(Key::kEnter);
  ASSERT_TRUE(terminal.WaitFor("Select a File to Update")) << terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor("APP")) << terminal.Screen();
  terminal.Press(Key::kEnter);
  ASSERT_TRUE(terminal.WaitFor("(?)")) << terminal.Screen();
  terminal.Text("y");
  ASSERT_TRUE(terminal.WaitFor("successfully updated", std::chrono::seconds(30))) << terminal.Screen();
  // Has to be checked while the dialogs are still up; after the program ends the same text is
  // expected.
  EXPECT_EQ(terminal.Screen().find("uqarnlog"), std::string::npos) << "nothing is written over the dialogs\n"
                                                                   << terminal.Screen();
  terminal.Press(Key::kEnter);
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Screen();
  // Wait reads the last output before it returns, so the message is on the screen by now. It must
  // fit in one row to be found, which 90 columns allow.
  EXPECT_NE(terminal.Screen().find("uqarnlog.txt is a link or not a plain file"), std::string::npos) << terminal.Screen();
  // A log that cannot be written does not stop the update.
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), new_);
}
