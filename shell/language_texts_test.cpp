// The language library's texts as the runtime formats them.
#include "shell/language_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/module/module_registry.h"
#include "tests/support/ne_test_builder.h"
#include "tests/support/test_files.h"

namespace shell {
namespace {

namespace module = platform::module;

TEST(LanguageTexts, MessagesAreFormattedByTheWindowSystemsRules) {
  const auto folder = tests::TestFolder("language-texts");
  const auto library = folder / "library.ulg";
  // Resource type 6 is the string table and its block 1 holds strings 0 to 15, so a text's
  // position in this list is its id: the first empty entry is string 0, and the six empty ones put
  // "Patching File" at 9.
  tests::WriteBytes(
      library, tests::NeTestBuilder()
                   .Add("#6", "#1",
                        tests::TestStringBlock(
                            {"", "The file '%s' is 100%% updated.", "Failed: %s %s", "", "", "", "", "", "",
                             "Patching File:  %s"}))
                   .Build());
  Language().module = module::LoadLibrary(library);
  ASSERT_TRUE(Language().Loaded());
  EXPECT_EQ(FormatLanguageString(1, "C:\\A.EXE"), "The file 'C:\\A.EXE' is 100% updated.");
  EXPECT_EQ(FormatLanguageString(2, ""), "Failed:  ");  // a %s beyond the one argument shows nothing
  EXPECT_EQ(FormatLanguageString(9, "C:\\A.EXE", 260), "Patching File:  C:\\A.EXE");
  // The handle is process-wide, so it is freed and cleared before the folder goes; a later test
  // then finds no library loaded.
  module::FreeLibrary(Language().module);
  Language().module = {};
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace shell
