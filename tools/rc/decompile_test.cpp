// Modules written back as scripts compile into the same bytes.
#include "tools/rc/decompile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_files.h"
#include "tools/rc/compiler.h"
#include "tools/rc/module_report.h"

namespace tools::rc {
namespace {

using namespace platform::module;
namespace t = tests;

// Compiles `script`, writes it back (icons into `folder`), compiles that again: both modules must
// be byte for byte the same.
void ExpectRoundTrip(const std::string& script, const std::filesystem::path& baseDir,
                     const std::filesystem::path& folder) {
  // Both compilations share these options, because a different module name or description would by
  // itself make the bytes differ.
  CompileOptions options{"ROUND", "round trip"};
  auto first = CompileScriptText(script, "first.rc", baseDir, options);
  ASSERT_TRUE(first) << first.error();
  auto module = ParseNeModule(*first);
  ASSERT_TRUE(module) << module.error();
  // This must come before the second compilation, which reads the icon files written into `folder`
  // here.
  auto text = DecompileModule(*module, DecompileOptions{folder});
  ASSERT_TRUE(text) << text.error();
  auto second = CompileScriptText(*text, "second.rc", folder, options);
  ASSERT_TRUE(second) << second.error() << "\n" << *text;
  EXPECT_EQ(*first, *second) << *text;
}

// Gives each test a folder named after it, so tests do not see each other's icon files, and
// removes it with its contents afterwards.
class DecompileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = t::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(DecompileTest, EnglishLibraryRoundTrips) {
  std::ifstream in(std::filesystem::path(UQARN_SOURCE_DIR) / "lang/english.rc");
  std::string script((std::istreambuf_iterator<char>(in)), {});
  // The base directory is the script's own folder, so that files it names relative to itself are
  // found.
  ExpectRoundTrip(script, std::filesystem::path(UQARN_SOURCE_DIR) / "lang", folder_);
}

TEST_F(DecompileTest, UnusualControlsAndEveryCharacterRoundTrip) {
  std::string everyByte;
  // Starts at 1 because NUL is not part of the test. The 255 characters are also the longest
  // string a string block accepts.
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  std::string quoted = QuoteScriptString(everyByte);
  // Strings 1 and 4000 fall into blocks 1 and 251, so both must come back in one STRINGTABLE. The
  // controls cover removed defaults, a style bit without a keyword of its own, text given by
  // number, a class that is not predefined, and controls for which only CONTROL fits.
  ExpectRoundTrip(
      "STRINGTABLE BEGIN 1, " + quoted + "\n 4000, \"far\" END\n"
      "Named DIALOG FIXED PRELOAD -1, -2, 3, 4\nSTYLE WS_CHILD\nCAPTION \"c\"\nMENU 5\nCLASS \"Frame\"\nBEGIN\n"
      "  PUSHBUTTON \"p\", 1, 0, 0, 1, 1, NOT WS_TABSTOP | NOT WS_VISIBLE | WS_DISABLED\n"
      "  CONTROL \"x\", 2, \"Button\", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 1, 1\n"
      "  CONTROL 7, 3, \"Custom\", 0x1234, 0, 0, 1, 1\n"
      "  LTEXT \"t\", 4, 0, 0, 1, 1, SS_NOPREFIX | NOT WS_GROUP\n"
      "  EDITTEXT 5, 0, 0, 1, 1, ES_CENTER | 0x00004000\n"
      "  CONTROL \"\", 6, \"ComboBox\", CBS_DROPDOWNLIST, 0, 0, 1, 1\n"
      "  ICON \"NAMED\", 7, 0, 0\n"
      "END\n",
      folder_, folder_);
}

TEST_F(DecompileTest, ReportListsResourcesAndTheVersion) {
  auto compiled = CompileScriptText(
      "STRINGTABLE BEGIN 1, \"x\" END\n1 VERSIONINFO FILEVERSION 1, 2, 3, 4 BEGIN END\n", "v.rc", folder_);
  ASSERT_TRUE(compiled) << compiled.error();
  auto module = ParseNeModule(*compiled);
  ASSERT_TRUE(module);
  auto report = ModuleReport(*module, "v.ulg");
  ASSERT_TRUE(report);
  // Looks for single lines, not the whole report, so other parts of it may change. The script sets
  // no PRODUCTVERSION, which is why zeros are expected for it.
  EXPECT_NE(report->find("// v.ulg: NE library module V"), std::string::npos) << *report;
  EXPECT_NE(report->find("// File version: 1.2.3.4 (product 0.0.0.0)"), std::string::npos) << *report;
  EXPECT_NE(report->find("//   STRING (6)         1"), std::string::npos) << *report;
  EXPECT_NE(report->find("FILEVERSION 1, 2, 3, 4"), std::string::npos) << *report;
}

}  // namespace
}  // namespace tools::rc
