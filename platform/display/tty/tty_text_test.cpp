// The text rules of the terminal display: wrapping, labels with mnemonics, and which built-in
// terminal entry a name gets.
#include <gtest/gtest.h>

#include "platform/display/tty/tty_builtin_entries.h"
#include "platform/display/tty/tty_render.h"

namespace platform::display::tty {
namespace {

// Checks how text is wrapped, how '&' marks in labels are read, and which built-in terminal entry
// a name leads to. The wrapping and terminal cases are tables of input and expected result, with
// the input added to the failure message. The tests share no state and can run in any order.
TEST(TtyText, WrapsAtSpacesCutsLongWordsAndKeepsLineEnds) {
  struct Case {
    std::u32string text;
    int width;
    std::vector<std::u32string> lines;
  } cases[] = {
      {U"one two three", 7, {U"one two", U"three"}},
      {U"abcdefghij", 4, {U"abcd", U"efgh", U"ij"}},
      {U"a\r\nb\rc\nd", 10, {U"a", U"b", U"c", U"d"}},
      {U"a\r\n\r\nb\r\n", 10, {U"a", U"", U"b"}},
      {U"\tx", 20, {U"        x"}},
      {U"", 5, {U""}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.lines) << ToUtf8(c.text);
}

TEST(TtyText, LabelsShowTheirMnemonicOnce) {
  const Label saveAs = ParseLabel("Save &As...", true);
  EXPECT_EQ(saveAs.text, U"Save As...");
  EXPECT_EQ(saveAs.mnemonic, 5);
  EXPECT_EQ(ParseLabel("Fish && &Chips", true).text, U"Fish & Chips");
  // "&&" shrinks to one '&' in the shown text, so "Fish & " fills cells 0 to 6 and the mnemonic is
  // at 7.
  EXPECT_EQ(ParseLabel("Fish && &Chips", true).mnemonic, 7);
  EXPECT_EQ(ParseLabel("100&", true).text, U"100&");
  EXPECT_EQ(MnemonicOf("&Yes"), U'y');
  EXPECT_EQ(MnemonicOf("Fish && &Chips"), U'c');
  EXPECT_EQ(MnemonicOf("Cancel"), 0U);
  EXPECT_EQ(ParseLabel("caf\xE9", false).text, U"caf?") << "past ASCII without Unicode";
}

TEST(TtyText, TerminalNamesFindTheirFamilysBuiltInEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"xterm-256color", "xterm-256color"}, {"xterm-kitty", "xterm"},       {"screen.xterm-256color", "screen-256color"},
      {"tmux-direct", "tmux"},              {"linux", "linux"},             {"vt100", "vt100"},
  };
  // A name need not equal its entry: "xterm-kitty" leads to "xterm". ASSERT_NE ends the test on a
  // null result, before the lines below read through the pointer.
  for (const auto& [name, entry] : cases) {
    const BuiltinEntry* found = FindBuiltinEntry(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name, entry) << name;
    EXPECT_GT(found->size, 100U) << name;
  }
  EXPECT_EQ(FindBuiltinEntry("wyse50"), nullptr);
  EXPECT_EQ(FindBuiltinEntry(""), nullptr);
}

}  // namespace
}  // namespace platform::display::tty
