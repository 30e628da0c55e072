// Reading UI scripts: the steps of docs/ui-script.md, and the messages for lines that are wrong.
#include "platform/display/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pipe_guard.h"

namespace platform::display {
namespace {

// Checks the script parser through its public functions, from text to steps and from bad lines to
// exact error messages. Good lines are parsed and described again, which tests ParseUiScript and
// Step::Describe against each other. Further tests cover settings, text matching and reading from
// disk, where only the last one creates files and removes them again. A change to the wording of
// an error or to the order of described fields has to be made here too.
TEST(UiScriptTest, StepsReadBackAsWritten) {
  // Each line is read and described again; the description is the canonical spelling.
  struct Case {
    const char* line;
    const char* described;
  } const cases[] = {
      {"message caption=\"Updater QARN\" text~=\"quit?\" icon=exclamation buttons=yesno default=no -> yes",
       "message caption=\"Updater QARN\" text~=\"quit?\" icon=exclamation buttons=yesno default=no -> yes"},
      {"dialog 10303", "dialog 10303"},
      {"dialog 109   caption=\"Find\"   # the search", "dialog 109 caption=\"Find\""},
      {"click 2 in=109 after=5", "click 2 in=109 after=5"},
      {"select 1015 3", "select 1015 3"},
      {"dblclick 1015 0 in=12036", "dblclick 1015 0 in=12036"},
      {"close", "close"},
      {"key escape after=2", "key escape after=2"},
      {"expect 1 disabled in=12036", "expect 1 disabled in=12036"},
      {"expect 1015 count=0", "expect 1015 count=0"},
      {"expect 1450 text=\"Patching File:  C:\\\\APP\\\\EDIT.EXE\"", "expect 1450 text=\"Patching File:  C:\\\\APP\\\\EDIT.EXE\""},
      {"open title=\"Select File\" filter=\"All Files (*.*)|*.*\" -> \"C:\\\\APP\\\\EDIT.EXE\"",
       "open title=\"Select File\" filter=\"All Files (*.*)|*.*\" -> \"C:\\\\APP\\\\EDIT.EXE\""},
      {"save name=\"readme.txt\" -> cancel", "save name=\"readme.txt\" -> cancel"},
      {"message text=\"caf\\xE9\\n\" -> ok", "message text=\"caf\xE9\\n\" -> ok"},
  };
  // Input and description differ where the spelling is not canonical: extra blanks and the comment
  // after dialog 109 vanish, and \xE9 comes back as the raw byte while \n is escaped again.
  for (const Case& c : cases) {
    const UiScriptResult result = ParseUiScript(c.line, "t.uis");
    // ASSERT is needed here, as the lines below read through the optional and index its first
    // step.
    ASSERT_TRUE(result.script) << c.line << ": " << result.error;
    ASSERT_EQ(result.script->steps.size(), 1u) << c.line;
    EXPECT_EQ(result.script->steps[0].Describe(), c.described);
    EXPECT_EQ(result.script->steps[0].line, 1);
  }
}

TEST(UiScriptTest, SettingsComeFirst) {
  const UiScriptResult result = ParseUiScript("# a run\r\n\nscreen 800 600\ntranscript \"out.txt\"\ndialog 105\n", "s.uis");
  ASSERT_TRUE(result.script) << result.error;
  EXPECT_EQ(result.script->screenWidth, 800);
  EXPECT_EQ(result.script->screenHeight, 600);
  EXPECT_EQ(result.script->transcript, "out.txt");
  ASSERT_EQ(result.script->steps.size(), 1u);
  EXPECT_EQ(result.script->steps[0].line, 5);
}

TEST(UiScriptTest, WrongLinesAreNamedWithTheirProblem) {
  struct Case {
    const char* text;
    const char* error;
  } const cases[] = {
      {"dialog\n", "b.uis:1: dialog needs a template id"},
      {"dialog 70000\n", "b.uis:1: dialog needs a template id"},
      {"click 1 after=0\n", "b.uis:1: after= needs a count from 1"},
      {"\nmessage text=\"x\"\n", "b.uis:2: message needs an answer after ->"},
      {"message -> maybe\n", "b.uis:1: a message box is answered with ok, cancel, yes, no, abort, retry, ignore or default"},
      {"message icon=skull -> ok\n", "b.uis:1: icon= is none, stop, question, exclamation or information"},
      {"open -> \n", "b.uis:1: -> needs exactly one answer at the end of the line"},
      {"open -> \"\"\n", "b.uis:1: a file dialog is answered with a \"path\" or cancel"},
      {"message text=\"open\n", "b.uis:1: a string is not closed"},
      {"message text=\"\\q\" -> ok\n", "b.uis:1: unknown escape \\q"},
      {"click 1 -> ok\n", "b.uis:1: click takes no answer"},
      {"dialog 1 text=\"x\"\n", "b.uis:1: dialog does not take text="},
      {"expect 5\n", "b.uis:1: expect needs something to check"},
      {"wiggle 3\n", "b.uis:1: unknown step \"wiggle\""},
      {"dialog 1\nscreen 640 480\n", "b.uis:2: screen comes before the first step"},
      {"key f1\n", "b.uis:1: key needs one of escape, enter, tab, space, up, down, home, end"},
      {"caption=\"x\"\n", "b.uis:1: a line begins with a step's name"},
      {"select 1015\n", "b.uis:1: select needs a control id and an item index"},
  };
  // The whole message is compared, with file name and line number, so a case also fails if a
  // different rule refuses the line first.
  for (const Case& c : cases) {
    const UiScriptResult result = ParseUiScript(c.text, "b.uis");
    EXPECT_FALSE(result.script) << c.text;
    EXPECT_EQ(result.error, c.error);
  }
  // 70000 characters pass the limit of 65536 for a line. Only the failure is checked, not its
  // message.
  EXPECT_FALSE(ParseUiScript(std::string(70000, 'x'), "long.uis").script);
  // The length 9 takes in the NUL after the eight characters of "dialog 1". Without it the string
  // would end at the NUL and hold a valid step.
  EXPECT_FALSE(ParseUiScript(std::string("dialog 1\0", 9), "nul.uis").script);
}

// The same word is tried with both kinds of match: "Finder" satisfies only the partial one, and
// "find" shows that case counts there too.
TEST(UiScriptTest, TextsMatchWholeOrInPart) {
  const TextMatch whole{"Find", false};
  const TextMatch part{"Find", true};
  EXPECT_TRUE(whole.Matches("Find"));
  EXPECT_FALSE(whole.Matches("Finder"));
  EXPECT_TRUE(part.Matches("Finder"));
  EXPECT_FALSE(part.Matches("find"));
}

// A script is a regular file: a folder is not an empty script, nor is a device or a FIFO a script
// that never ends.
TEST(UiScriptTest, OnlyARegularFileIsAScript) {
  // Made before the pipe, whose path lies inside it. The folder itself also serves as the first
  // case.
  const std::filesystem::path folder = ::testing::TempDir() + "/script-kinds";
  std::filesystem::create_directories(folder);
  const tests::PipeGuard pipe(folder / "pipe.uis");
  for (const std::filesystem::path& file : {folder, std::filesystem::path("/dev/zero"), folder / "pipe.uis"}) {
    const UiScriptResult read = ReadUiScript(file.string());
    EXPECT_FALSE(read.script) << file;
    // The message has no line number, because ReadUiScript returns the reader's error without
    // parsing anything.
    EXPECT_EQ(read.error, file.string() + ": cannot be read (not a regular file)");
  }
  EXPECT_FALSE(pipe.Released());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform::display
