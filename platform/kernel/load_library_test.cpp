/*
 * Checks LoadLibrary against files laid out on a test machine: a built resource module loads by
 * its DOS path and yields a string, while a text file, a folder and a missing name give no module.
 */
#include "platform/kernel/load_library.h"

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"

namespace platform::kernel {
namespace {

TEST(LoadLibrary, LoadsTheEnglishLibraryByItsDosPathAndRefusesTheRest) {
  tests::TestMachine machine(host::SystemKind::kWin31);
  std::filesystem::create_directories(machine.Host("LANG"));
  std::filesystem::copy_file(UQARN_BINARY_DIR "/lang/english.ulg", machine.Host("LANG/english.ulg"));
  machine.Write("LANG/NOTAMOD.ULG", "plain text");
  // The folder bears a module's extension, so its name alone does not tell it from a library.
  std::filesystem::create_directories(machine.Host("LANG/FOLDER.ULG"));

  const module::ModuleHandle english = LoadLibrary("C:\\LANG\\ENGLISH.ULG");
  EXPECT_TRUE(english.IsModule());
  char text[256];
  EXPECT_GT(module::LoadString(english, 1, text), 0);
  module::FreeLibrary(english);

  EXPECT_FALSE(LoadLibrary("C:\\LANG\\NOTAMOD.ULG").IsModule());
  EXPECT_EQ(LoadLibrary("C:\\LANG\\FOLDER.ULG"), module::kLoadFileNotFound);
  EXPECT_EQ(LoadLibrary("C:\\LANG\\MISSING.ULG"), module::kLoadFileNotFound);
}

}  // namespace
}  // namespace platform::kernel
