/*
 * Checks how path variables are stored, expanded and filled in at start. The expansion tests run
 * on a fixture with three known variables and pass each path through a fixed-size buffer, as
 * callers of the real function do. The initialisation tests instead simulate a machine and let the
 * code read its Windows and program folders. The table is shared by the whole process, so each
 * test leaves it empty for the next.
 */
#include "shell/paths/path_variables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fs/thirty_two_bit_services.h"
#include "tests/support/test_machine.h"

namespace shell {
namespace {

using platform::host::SystemKind;
using tests::TestMachine;

// The path must be shorter than bufferSize, so that its NUL is copied too: the result is read back
// as a C string.
std::string Expand(std::string path, bool collapse, std::size_t bufferSize = 260) {
  std::vector<char> buffer(bufferSize, '\0');
  std::memcpy(buffer.data(), path.c_str(), std::min(path.size() + 1, bufferSize));
  ExpandPathVariables(buffer, collapse);
  return buffer.data();
}

// The order of these calls is the order of expansion, WinDir first and ProgramFilesDir last; the
// tests on nesting and on positions depend on it.
class PathVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPathVariables();
    SetPathVariable("WinDir", "C:\\WINDOWS");
    SetPathVariable("WinDrive", "C:");
    SetPathVariable("ProgramFilesDir", "C:\\Program Files");
  }
  void TearDown() override { ClearPathVariables(); }
};

TEST_F(PathVariablesTest, Expansion) {
  struct Case {
    const char* path;
    bool collapse;
    const char* expanded;
  };
  const Case cases[] = {
      {"%WinDir%\\SYSTEM", false, "C:\\WINDOWS\\SYSTEM"},
      {"%WinDrive%\\APPS", false, "C:\\APPS"},
      {"%WinDrive%\\A;%WinDrive%\\B", false, "C:\\A;C:\\B"},     // every occurrence
      {"%windir%\\SYSTEM", false, "%windir%\\SYSTEM"},            // names are case-sensitive
      {"%Unknown%\\100%", false, "%Unknown%\\100%"},              // unknown names and lone signs stay
      {"%WinDir%\\\\SYSTEM", true, "C:\\WINDOWS\\SYSTEM"},
      {"\\\\server\\\\share", true, "\\\\server\\share"},         // a network path keeps both
      {"C:\\\\\\A", true, "C:\\A"},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.path, c.collapse), c.expanded) << c.path;
}

TEST_F(PathVariablesTest, AWindowsInTheRootCollapsesToOneBackslash) {
  SetPathVariable("WinDir", "C:\\");
  EXPECT_EQ(Expand("%WinDir%\\", true), "C:\\");
  EXPECT_EQ(Expand("%WinDir%\\", false), "C:\\\\");
}

TEST_F(PathVariablesTest, TableOrderDecidesWhatIsExpandedAgain) {
  // Resetting WinDir leaves it first in the table. Its value brings in %WinDrive%, whose turn is
  // still to come, whereas %WinDir% inside ProgramFilesDir appears after WinDir's turn has passed.
  SetPathVariable("WinDir", "%WinDrive%\\WINDOWS");      // a later variable: expanded too
  SetPathVariable("ProgramFilesDir", "%WinDir%\\APPS");  // an earlier one: stays
  EXPECT_EQ(Expand("%WinDir%", false), "C:\\WINDOWS");
  EXPECT_EQ(Expand("%ProgramFilesDir%", false), "%WinDir%\\APPS");
}

TEST_F(PathVariablesTest, SettingAgainReplacesInPlace) {
  EXPECT_EQ(SetPathVariable("WinDrive", "D:"), 1);
  EXPECT_EQ(SetPathVariable("", "x"), 0);
  const auto& items = PathVariables().Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].name, "WinDrive");
  EXPECT_EQ(items[1].value, "D:");
  // SetUp empties the table, so the first name reserves four slots; three names fit without
  // growing, and setting WinDrive again takes no new slot.
  EXPECT_EQ(PathVariables().Capacity(), 4);
}

TEST_F(PathVariablesTest, ResultsThatDoNotFitAndValuesHoldingTheirOwnTokenEnd) {
  SetPathVariable("Long", std::string(200, 'x'));
  EXPECT_EQ(Expand("%Long%\\%Long%", false), "%Long%\\%Long%");  // 401 characters do not fit 260
  // The token is replaced by itself 512 times, then the limit stops the loop with the text
  // unchanged.
  SetPathVariable("Self", "%Self%");
  EXPECT_EQ(Expand("%Self%", false), "%Self%");  // ends instead of running for ever
  // Each replacement adds one character, so 512 of them turn 6 characters into 518. That is under
  // the working limit of 1023 but too long for the 260-byte buffer, so nothing is stored.
  SetPathVariable("Grow", "a%Grow%");
  EXPECT_EQ(Expand("%Grow%", false), "%Grow%");  // grows past every buffer: left as it was
}

TEST(InitPathVariables, FromTheWindowsDirectoryAndTheCompanion) {
  struct Case {
    SystemKind kind;
    bool companion;
    const char* reported;  // by the machine
    const char* programFiles;
  };
  const Case cases[] = {
      {SystemKind::kWin31, false, "E:\\Programs", "D:\\ProgramF"},       // the short-name rule's "\Program Files"
      {SystemKind::kWinNt, false, "E:\\Programs", "D:\\Program Files"},  // 32-bit, but the library cannot say
      {SystemKind::kWinNt, true, "E:\\Programs", "E:\\Programs"},        // what the machine reports
      {SystemKind::kWinNt, true, "", "D:\\Program Files"},               // a machine that reports none
  };
  for (const Case& c : cases) {
    TestMachine machine(c.kind);
    machine.Profile().windowsDirectory = "D:\\WINNT";
    machine.Profile().programFilesDir = c.reported;
    machine.Apply();
    std::filesystem::create_directories(machine.Host("TEMP/STAGE"));
    // The companion must be in the folder before the services are set up, because they load it
    // from there.
    if (c.companion) std::filesystem::copy_file(UQARN_COMPANION_PATH, machine.Host("TEMP/STAGE/UQARN32.DLL"));
    fs::SetUp32BitServices("C:\\TEMP\\STAGE");
    InitPathVariables();
    // The bars keep the three values apart, so an empty or misplaced one shows up in the
    // comparison.
    EXPECT_EQ(Expand("%WinDir%|%WinDrive%|%ProgramFilesDir%", false),
              std::string("D:\\WINNT|D:|") + c.programFiles);
    ClearPathVariables();
    EXPECT_TRUE(PathVariables().Items().empty());
    EXPECT_EQ(PathVariables().Capacity(), 0);
    fs::Release32BitServices();
  }
}

TEST(InitPathVariables, AWindowsDirectoryWithoutADriveGivesAnEmptyDrive) {
  TestMachine machine(SystemKind::kWin31);
  machine.Profile().windowsDirectory = "\\\\server\\windows";
  machine.Apply();
  InitPathVariables();
  // The second character of this directory is a backslash, not a colon, so WinDrive is set to an
  // empty text and its token vanishes instead of staying as an unknown name would.
  EXPECT_EQ(Expand("[%WinDrive%]", false), "[]");
  ClearPathVariables();
}

}  // namespace
}  // namespace shell
