/*
 * Checks that the staging directory is created under its own name, reports why it could not be,
 * and disappears with all its contents. Each test builds a simulated machine whose drive C: is a
 * host folder, acts through DOS paths, and then inspects the host side directly. Counting what is
 * left in TEMP is the main check, since a single undeleted entry would keep the whole directory
 * there.
 */
#include "shell/paths/staging_dir.h"

#include <gtest/gtest.h>

#include "fs/file_ops.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/host/host_io.h"
#include "platform/kernel/dos_services.h"
#include "tests/support/test_machine.h"

namespace shell {
namespace {

using platform::host::SystemKind;
using tests::TestMachine;

// Counts direct entries only; a folder counts as one, whatever it holds.
std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(StagingDir, IsMadePrivatelyAndLeavesNothingBehind) {
  TestMachine machine;
  ASSERT_TRUE(CreateStagingDir());
  const std::string made = StagingDir();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(made.rfind("C:\\TEMP\\QAR", 0), 0u) << made;
  EXPECT_TRUE(IsDirectory(made));
  EXPECT_FALSE(IsPlainFile(made));
  EXPECT_EQ(EntriesIn(machine.Host("TEMP")), 1u);  // no empty temporary file beside it
  RemoveStagingDir();
  EXPECT_EQ(EntriesIn(machine.Host("TEMP")), 0u);
  EXPECT_TRUE(StagingDir().empty());
  RemoveStagingDir();  // twice is harmless
}

TEST(StagingDir, AFolderThatCannotBeMadeLeavesNoNameAndSaysWhy) {
  TestMachine machine;
  // A temporary folder that refuses new entries (root is not refused by the mode bits, so the host
  // refusal is injected).
  platform::host::FailNthCall(platform::host::FileOp::kMakeDir, 1, EACCES);
  // TEMP itself is still a folder, so the injected EACCES is kept as the reason and not replaced
  // by ENOTDIR.
  EXPECT_FALSE(CreateStagingDir());
  platform::host::ClearFaults();
  EXPECT_TRUE(StagingDir().empty());
  EXPECT_EQ(StagingDirError(), "Permission denied");
  EXPECT_EQ(EntriesIn(machine.Host("TEMP")), 0u);
}

TEST(StagingDir, RemovesHiddenReadOnlyLongNamedFilesAndSubfolders) {
  for (auto kind : {SystemKind::kWin31, SystemKind::kWinNt}) {
    TestMachine machine(kind);
    ASSERT_TRUE(CreateStagingDir());
    // Dropping the 8 characters of "C:\TEMP\" leaves the directory's own name, from which the host
    // path is built.
    const std::string folder = "TEMP/" + StagingDir().substr(8);
    machine.Write(folder + "/UQARN32.DLL", "x");
    machine.Write(folder + "/.hidden", "x");
    machine.Write(folder + "/A Long Readme Name.html", "x");
    machine.Write(folder + "/sub/deeper/file.txt", "x");
    machine.Write(folder + "/locked.txt", "x");
    // Without write permission the file counts as read-only, so DeleteTree has to clear that
    // attribute before the delete can succeed.
    std::filesystem::permissions(machine.Host(folder + "/locked.txt"), std::filesystem::perms::owner_read);
    // Made through the file layer too, as the unpackers make them.
    fs::SetUp32BitServices(StagingDir());
    const fs::FileRef file = fs::FileCreate(StagingDir() + "\\Made With A Long Name.txt", 0);
    fs::FileClose(file);
    fs::Release32BitServices();
    RemoveStagingDir();
    EXPECT_EQ(EntriesIn(machine.Host("TEMP")), 0u);
  }
}

TEST(StagingDir, ALinkInsideIsRemovedWithoutTouchingWhatItNames) {
  TestMachine machine;
  machine.Write("precious/keep.txt", "keep");
  machine.Write("precious.txt", "keep");
  ASSERT_TRUE(CreateStagingDir());
  const std::filesystem::path folder = machine.Host("TEMP/" + StagingDir().substr(8));
  std::filesystem::create_directory_symlink(machine.Host("precious"), folder / "linkdir");
  std::filesystem::create_symlink(machine.Host("precious.txt"), folder / "linkfile");
  // This link has no target at all, yet it must go too, or the directory could not be removed.
  std::filesystem::create_symlink(machine.Host("nowhere"), folder / "dangling");
  RemoveStagingDir();
  EXPECT_EQ(EntriesIn(machine.Host("TEMP")), 0u);
  EXPECT_EQ(machine.Read("precious/keep.txt"), "keep");
  EXPECT_EQ(machine.Read("precious.txt"), "keep");
}

// The backslash is handled twice: no second one is added when "*.*" is joined on, and it is cut
// off before the directory itself is removed. The last call fails because the tree is already
// gone.
TEST(DeleteTree, ATrailingBackslashChangesNothing) {
  TestMachine machine;
  machine.Write("TREE/A/B.TXT", "x");
  EXPECT_TRUE(DeleteTree("C:\\TREE\\"));
  EXPECT_FALSE(machine.Exists("TREE"));
  EXPECT_FALSE(DeleteTree("C:\\TREE"));
}

TEST(DeleteNamedFile, RefusesReadOnlyFilesAsDosDoes) {
  TestMachine machine;
  machine.Write("RO.TXT", "x");
  std::filesystem::permissions(machine.Host("RO.TXT"), std::filesystem::perms::owner_read);
  // DeleteNamedFile leaves the attribute alone; only DeleteTree clears it first.
  EXPECT_FALSE(DeleteNamedFile("C:\\RO.TXT"));
  EXPECT_TRUE(IsPlainFile("C:\\RO.TXT"));
  machine.Write("RW.TXT", "x");
  EXPECT_TRUE(DeleteNamedFile("C:\\RW.TXT"));
  EXPECT_FALSE(IsPlainFile("C:\\RW.TXT"));
  EXPECT_FALSE(IsDirectory("C:\\RW.TXT"));
}

}  // namespace
}  // namespace shell
