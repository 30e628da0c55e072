#include "fs/bare_name.h"

#include <gtest/gtest.h>

#include <string>

namespace fs {
namespace {

TEST(IsBareName, TakesPlainNamesAndNothingThatLeavesOrHidesInItsFolder) {
  using namespace std::string_literals;
  for (const std::string& name : {"EDIT.EXE"s, "read me.txt"s, "My Editor Update.upd"s, "UQARN32.DLL"s, "caf\xE9.txt"s}) {
    EXPECT_TRUE(IsBareName(name)) << name;
  }
  const std::string refused[] = {
      ""s, "."s, ".."s,
      "C:EDIT.EXE"s,       // a drive
      "..\\EDIT.EXE"s,     // out of the folder
      "a/b"s, "a\\b"s,     // a folder
      "x..y"s,             // holds ".."
      "EDIT\x01.EXE"s,     // control characters, which Windows refuses in names
      "EDIT.EXE\n"s, "\x1F"s, "DEL\x7F"s,
      "a\0b"s,             // a NUL would cut the name short where it is used
  };
  for (const std::string& name : refused) EXPECT_FALSE(IsBareName(name)) << name;
}

}  // namespace
}  // namespace fs
