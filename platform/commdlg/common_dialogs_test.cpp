// The common dialogs: filter lists, the must-exist and replace rules played through a UI script,
// host paths shown with long or 8.3 names, buffers that are too small, and the companion's entry.
#include "platform/commdlg/common_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display/script_display.h"
#include "platform/dosfs/dos_path.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"
#include "tests/support/test_machine.h"

namespace platform::commdlg {
namespace {

using user::FileDialogAnswer;
using user::FileDialogRequest;

// A chooser that picks host files, as the fltk backend's does.
class HostChooser final : public user::DisplayBackend {
 public:
  std::string_view Name() const override { return "host chooser"; }
  // OK is not Yes, so with this display a question about replacing a file would count as refused.
  int ShowMessageBox(const user::MessageBoxRequest&) override { return user::IDOK; }
  FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override {
    // Kept so that a test can look, after the dialog has returned, at what the chooser was asked
    // to show.
    last = request;
    // The answer is the same in every round, so a test must set one that the rules accept; a
    // refused one would come back until the rounds run out.
    return {FileDialogAnswer::Kind::kHostPath, answer};
  }
  std::string answer;
  FileDialogRequest last;
};

class CommonDialogsTest : public ::testing::Test {
 protected:
  // One file whose name fits 8.3 and one whose folder and name do not, so that both kinds of path
  // can be asked for.
  void SetUp() override {
    machine_.Write("APP/EDIT.EXE", "old");
    machine_.Write("Long Folder Name/ReadMe File.txt", "notes");
  }
  // The installed display outlives the test body, so it is taken out here and does not carry over
  // into the next test.
  void TearDown() override { user::InstallDisplay(nullptr); }

  // Installs a display that plays `text`. The reference is taken before ownership moves to the
  // display slot, and holds only until another display is installed.
  display::ScriptDisplay& Play(std::string_view text) {
    auto parsed = display::ParseUiScript(text, "t.uis");
    EXPECT_TRUE(parsed.script) << parsed.error;
    auto backend = std::make_unique<display::ScriptDisplay>(std::move(*parsed.script));
    display::ScriptDisplay& ref = *backend;
    user::InstallDisplay(std::move(backend));
    return ref;
  }

  // An array, not a pointer, so that the span made from it knows the full size, including the NULs
  // inside.
  static constexpr char kFilter[] = "All Files (*.*)\0*.*\0";  // with the final NUL: an empty string

  tests::TestMachine machine_;
  // Starts zeroed, so a test that writes nothing here proposes an empty name.
  char file_[260] = {};
};

TEST(FilterListTest, PairsEndAtTheEmptyStringOrTheSpan) {
  // The bytes are given with explicit lengths, since a string built from the literal alone would
  // stop at its first NUL.
  struct Case {
    std::string bytes;
    std::size_t pairs;
  } const cases[] = {
      {std::string("Text (*.txt)\0*.txt\0All\0*.*\0\0", 29), 2},
      {std::string("\0\0", 2), 0},                      // an empty list
      {std::string("A\0*.a\0B", 7), 1},                  // no terminator: the span ends it
      {std::string("A\0*.a\0B\0", 8), 1},                // a description without its pattern is dropped
      {std::string(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFilterList(c.bytes).size(), c.pairs);
  // The count alone would not notice swapped halves or a wrong start for the second pair.
  EXPECT_EQ(ParseFilterList(cases[0].bytes)[1], (std::pair<std::string, std::string>{"All", "*.*"}));
}

TEST_F(CommonDialogsTest, AnOpenedFileMustExist) {
  // The first pick is missing, so a message follows and the chooser opens again with the refused
  // path as its name. The second pick is typed in lower case but must come back as the drive holds
  // it.
  auto& display = Play(
      "open title=\"Open\" filter=\"All Files (*.*)|*.*\" -> \"C:\\\\APP\\\\MISSING.EXE\"\n"
      "message caption=\"Open\" text~=\"File not found\" icon=exclamation -> ok\n"
      "open name=\"C:\\\\APP\\\\MISSING.EXE\" -> \"c:\\\\app\\\\edit.exe\"\n");
  OPENFILENAME request;
  request.filter = kFilter;
  request.file = file_;
  // The overwrite flag is set on purpose: EDIT.EXE exists, yet the script has no question about
  // replacing it, because that rule belongs to saves.
  request.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  EXPECT_TRUE(GetOpenFileName(request));
  EXPECT_STREQ(file_, "C:\\APP\\EDIT.EXE");
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(CommonDialogsTest, ASaveOverAnExistingFileIsConfirmed) {
  // The first call uses four steps: a save, No, the save again and Yes. The last step, the cancel,
  // is for the second call.
  auto& display = Play(
      "save name=\"readme.txt\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
      "message text=\"C:\\\\APP\\\\EDIT.EXE already exists.\\nDo you want to replace it?\" buttons=yesno -> no\n"
      "save -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
      "message text~=\"already exists\" -> yes\n"
      "save -> cancel\n");
  // The buffer goes in as the proposed name, which the first step of the script expects to see.
  std::strcpy(file_, "readme.txt");
  OPENFILENAME request;
  request.file = file_;
  request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  EXPECT_TRUE(GetSaveFileName(request));
  EXPECT_STREQ(file_, "C:\\APP\\EDIT.EXE");
  EXPECT_FALSE(GetSaveFileName(request));  // cancelled: the buffer keeps its text
  EXPECT_STREQ(file_, "C:\\APP\\EDIT.EXE");
  // The code stays 0, which is how a caller tells a cancel from a path that did not fit.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(display.Finish(), "");
}

TEST_F(CommonDialogsTest, APathThatDoesNotFitIsNotWritten) {
  Play("open -> \"C:\\\\APP\\\\EDIT.EXE\"\n");
  // The text and its NUL fill all ten bytes, so even a partial write would show. The chosen path
  // would need 16.
  char small[10] = "untouched";
  OPENFILENAME request;
  request.file = small;
  // No flags are set, so the size of the buffer is the only thing that can refuse this pick.
  EXPECT_FALSE(GetOpenFileName(request));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_STREQ(small, "untouched");
}

TEST_F(CommonDialogsTest, HostFilesAreShownAsTheDialogShowsNames) {
  auto chooser = std::make_unique<HostChooser>();
  HostChooser& host = *chooser;
  user::InstallDisplay(std::move(chooser));
  host.answer = machine_.Host("Long Folder Name/ReadMe File.txt").string();
  OPENFILENAME request;
  request.file = file_;
  request.flags = OFN_FILEMUSTEXIST;
  request.initialDir = "C:\\Long Folder Name";

  request.longNames = true;  // the 32-bit dialog
  ASSERT_TRUE(GetOpenFileName(request));
  EXPECT_STREQ(file_, "C:\\Long Folder Name\\ReadMe File.txt");
  // The folder was given as a DOS path; the chooser must receive the host folder behind it.
  EXPECT_EQ(host.last.initialDirHost, machine_.Host("Long Folder Name").string());
  EXPECT_EQ(host.last.title, "Open");

  request.longNames = false;  // the 16-bit dialog: 8.3 names
  ASSERT_TRUE(GetOpenFileName(request));
  // The short form is asked of the drive instead of being spelled out, so the test does not depend
  // on how short names are made. The next check adds that no space is left, which a long name here
  // would have.
  EXPECT_EQ(std::string(file_), dosfs::ToDosPath(host.answer, dosfs::NameView::kShort).value());
  EXPECT_EQ(std::string(file_).find(' '), std::string::npos);

  // A new file to save: its folder through the drive, its name as typed.
  host.answer = machine_.Host("Long Folder Name/new.txt").string();
  // The file does not exist, so this flag must raise no question; if it did, the chooser's OK
  // would be taken as a refusal and the save would fail.
  request.flags = OFN_OVERWRITEPROMPT;
  request.longNames = true;
  ASSERT_TRUE(GetSaveFileName(request));
  EXPECT_STREQ(file_, "C:\\Long Folder Name\\new.txt");
  EXPECT_EQ(host.last.title, "Save As");
}

TEST_F(CommonDialogsTest, TheCompanionsDialogsAreThe32BitOnes) {
  auto& display = Play(
      "open title=\"Open\" filter=\"Update Files (*.upd)|*.upd\" -> \"C:\\\\Long Folder Name\\\\nothing.upd\"\n"
      "message text~=\"File not found\" -> ok\n"
      "open -> \"C:\\\\Long Folder Name\\\\ReadMe File.txt\"\n"
      "save title=\"Save Updated File As\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
      "message text~=\"already exists\" -> yes\n");
  // The NUL that ends the literal follows the written one, and the two together close the list for
  // a caller that passes no size.
  const char filter[] = "Update Files (*.upd)\0*.upd\0";
  // No flags can be passed here: the refusal of `nothing.upd` in the script shows that the entry
  // sets the must-exist rule itself. The null title has to turn into `Open`.
  EXPECT_EQ(CompanionFileDialog(0, 0, nullptr, file_, sizeof file_, filter, nullptr), 1);
  EXPECT_STREQ(file_, "C:\\Long Folder Name\\ReadMe File.txt");
  // The existing file brings up the replace question without the caller asking for it; a null
  // filter is accepted as no list.
  EXPECT_EQ(CompanionFileDialog(1, 0, "Save Updated File As", file_, sizeof file_, nullptr, nullptr), 1);
  // Must return before any dialog is shown, so the script has no step for it.
  EXPECT_EQ(CompanionFileDialog(0, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(display.Finish(), "");
}

}  // namespace
}  // namespace platform::commdlg
