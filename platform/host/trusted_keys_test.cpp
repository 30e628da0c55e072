/*
 * Checks which folders and files the trusted key lookup yields for given environment variables.
 * The lookup reads XDG_CONFIG_HOME and HOME, which belong to the whole process, so the fixture
 * saves them before each test and puts the saved values back after it. The tests set the variables
 * first, then call the lookup and compare paths in order, the user's ahead of those in /etc.
 */
#include "platform/host/trusted_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace platform::host {
namespace {

class TrustedKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("uqarn-trusted-" + std::to_string(::getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is cleared first, so it stays unset if it had no value before the test.
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(TrustedKeysTest, TheUsersFolderComesFromTheConfigHomeElseFromHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::filesystem::path user;  // empty: no folder of the user's
  };
  const Case cases[] = {
      {"/cfg", "/home/ann", "/cfg/uqarn/trusted"},
      {nullptr, "/home/ann", "/home/ann/.config/uqarn/trusted"},
      {"relative", "/home/ann", "/home/ann/.config/uqarn/trusted"},  // not absolute: as if unset
      {"", "relative", ""},
  };
  for (const Case& c : cases) {
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1); else ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", c.home, 1);
    std::vector<std::filesystem::path> expected;
    if (!c.user.empty()) expected.push_back(c.user);
    // The vectors compare in order, so the system folder must come last, and stand alone when HOME
    // is relative too.
    expected.emplace_back("/etc/uqarn/trusted");
    EXPECT_EQ(TrustedKeyFolders(), expected) << (c.xdg ? c.xdg : "unset") << " " << c.home;
  }
}

TEST_F(TrustedKeysTest, KeyFilesAreTheFoldersRegularFilesInOrderWithoutHiddenOnes) {
  const auto folder = dir_ / "uqarn/trusted";
  std::filesystem::create_directories(folder / "sub");
  // The files are made out of order, so a sorted result cannot come from creation order.
  for (const char* name : {"b.pub", "a.pub", ".a.pub.swp"}) std::ofstream(folder / name) << "key\n";
  std::filesystem::create_symlink("a.pub", folder / "c.pub");  // a link to a key is the key
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  std::vector<std::filesystem::path> files = TrustedKeyFiles();
  // Whatever /etc holds on this machine comes after the user's.
  ASSERT_GE(files.size(), 3u);
  // The size check must come first: resizing a shorter list would pad it with empty paths.
  files.resize(3);
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{folder / "a.pub", folder / "b.pub", folder / "c.pub"}));
}

}  // namespace
}  // namespace platform::host
