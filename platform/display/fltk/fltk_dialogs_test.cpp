// The file chooser's filters as a person reads and the toolkit applies them.
#include "platform/display/fltk/fltk_dialogs.h"

#include <FL/filename.H>
#include <gtest/gtest.h>

#include <sstream>

namespace platform::display::fltk {
namespace {

struct Shown {
  std::string label;    // what the chooser's list of filters shows
  std::string pattern;  // what it matches names with
};

// The toolkit reads each "name\tpattern" line with '\\' quoting the next character, shows it as
// name(pattern), and matches with what stands between the label's first '(' and its last ')'.
std::vector<Shown> AsShown(const std::string& filter) {
  std::vector<Shown> shown;
  std::istringstream lines(filter);
  for (std::string line; std::getline(lines, line);) {
    std::string name, pattern;
    bool inPattern = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t' && !inPattern) {
        inPattern = true;
        continue;
      }
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      (inPattern ? pattern : name) += line[i];
    }
    const std::string label = name + "(" + pattern + ")";
    const auto open = label.find('(');
    shown.push_back({label, label.substr(open + 1, label.rfind(')') - open - 1)});
  }
  return shown;
}

TEST(ToolkitFilter, LabelsReadAsTheLanguageGivesThem) {
  struct Case {
    std::string description, patterns, label;
  };
  const Case cases[] = {
      {"Text Files (*.txt)", "*.txt", "Text Files (*.txt)"},
      {"Update files (*.upd)", "*.upd", "Update files (*.upd)"},
      {"Update files", "*.upd", "Update files (*.upd)"},
      // Every name, as the toolkit writes it: its "*.*" would leave out names without a dot.
      {"All Files (*.*)", "*.*", "All Files (*)"},
      {"Programs", "*.exe; *.com", "Programs ({*.exe,*.com})"},
      // A parenthesis of the description's own would cut the pattern short.
      {"Backups (old) (*.bak)", "*.bak", "Backups [old] (*.bak)"},
      {"Documents (\xE9t\xE9)", "*.doc", "Documents [\xC3\xA9t\xC3\xA9] (*.doc)"},
  };
  for (const Case& c : cases) {
    const auto shown = AsShown(ToolkitFilter({{c.description, c.patterns}}));
    ASSERT_EQ(shown.size(), 1u) << c.description;
    EXPECT_EQ(shown[0].label, c.label) << c.description;
  }
}

TEST(ToolkitFilter, MatchesNamesAsTheCommonDialogDoes) {
  const auto shown = AsShown(ToolkitFilter({{"Text Files (*.txt)", "*.txt"}, {"Programs", "*.exe;*.com"},
                                            {"All Files (*.*)", "*.*"}, {"Odd", "[1]*.t"},
                                            {"Back\\slash", "a\\b"}}));
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_TRUE(fl_filename_match("README.TXT", shown[0].pattern.c_str()));
  EXPECT_FALSE(fl_filename_match("README.DOC", shown[0].pattern.c_str()));
  EXPECT_TRUE(fl_filename_match("EDIT.COM", shown[1].pattern.c_str()));
  EXPECT_TRUE(fl_filename_match("hello", shown[2].pattern.c_str()));
  EXPECT_TRUE(fl_filename_match("[1]x.T", shown[3].pattern.c_str()));
  EXPECT_FALSE(fl_filename_match("1x.t", shown[3].pattern.c_str()));
  EXPECT_EQ(shown[4].label, "Back\\slash (a\\\\b)");
  EXPECT_TRUE(fl_filename_match("a\\b", shown[4].pattern.c_str()));
}

}  // namespace
}  // namespace platform::display::fltk
