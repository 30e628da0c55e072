// Choosing and identifying the target through whole updates: the select-file dialog after a search
// of the update's folder or of the fixed disks, the standard dialog and its initial folder, the
// quick test, the full test, a real Windows DLL known by its version resource, and a cancelled
// search.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/host/host_profile.h"
#include "shell/paths/path_variables.h"
#include "tests/support/pipe_guard.h"
#include "tests/update_e2e/update_machine.h"
#include "tools/maker/make_update.h"

namespace tests::update_e2e {
namespace {

constexpr const char* kZlibDll = "/usr/x86_64-w64-mingw32/lib/zlib1.dll";

// The select-file dialog after a search of `folder` ("" for the fixed disks).
update::SettingsBlock SearchSettings(const std::string& folder) {
  update::SettingsBlock settings = PlainSettings(1, 1);
  settings.useOpenDialog = 0;
  settings.searchDisks = 1;
  settings.searchFolder = folder;
  settings.promptText = "Pick the editor to update.";
  return settings;
}

struct Files {
  std::string old = OldContent(20000);
  std::string next = NewContent(old);
};

class OnBothListings : public ::testing::TestWithParam<platform::host::SystemKind> {};

TEST_P(OnBothListings, TheSearchListsEveryCandidateOfTheFolderInListingOrder) {
  UpdateMachine m(GetParam());
  const Files f;
  m.Machine().Write("APP/EDIT.EXE", f.old);
  m.Machine().Write("APP/SUB/EDIT.EXE", f.old);
  m.Machine().Write("APP/SUB/OTHER.EXE", OldContent(20000, 5));  // the right extension, another head
  m.Machine().Write("APP/README.TXT", f.old);                     // the right head, another extension
  m.Machine().Write("ELSEWHERE/EDIT.EXE", f.old);                 // outside the search folder
  m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, SearchSettings("C:\\APP"));
  auto& display = m.Play(R"(dialog 12036 caption="Select a File to Update"
dialog 109 caption="Find"
key tab in=12036 after=500
expect 901 text="Pick the editor to update." in=12036
expect 1015 count=2 in=12036
expect 1015 selected=0 in=12036
expect 1016 count=3 in=12036
expect 1 enabled in=12036
select 1015 1 in=12036
expect 1016 count=4 in=12036
click 1 in=12036
dialog 10303
)");
  const auto result = m.Run();
  EXPECT_EQ(display.Finish(), "");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.target, "C:\\APP\\SUB\\EDIT.EXE");
  EXPECT_EQ(m.Machine().Read("APP/SUB/EDIT.EXE"), f.next);
  EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), f.old);
}

// Links that lead back up the tree or out of the drive are entries, not folders to walk into.
TEST_P(OnBothListings, TheWalkEndsOnATreeWithLinksThatLoop) {
  UpdateMachine m(GetParam());
  const Files f;
  m.Machine().Write("APP/DEEP/EDIT.EXE", f.old);
  std::filesystem::create_directory_symlink(m.Machine().Host("APP"), m.Machine().Host("APP/DEEP/LOOP"));
  std::filesystem::create_directory_symlink("/", m.Machine().Host("APP/ROOT"));
  std::filesystem::create_symlink(m.Machine().Host("APP/DEEP/EDIT.EXE"), m.Machine().Host("APP/LINK.EXE"));
  m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, SearchSettings(""));
  auto& display = m.Play(R"(dialog 12036
dialog 109
key tab in=12036 after=500
expect 1015 count=2 in=12036
close in=12036
)");
  EXPECT_FALSE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");  // C:\APP\DEEP\EDIT.EXE and the link to it, C:\APP\LINK.EXE
}

// A FIFO with the old version's extension would block the quick test's open for ever: the
// listings show only regular files and folders, and the search ends with the real candidate.
TEST_P(OnBothListings, ANamedPipeOnTheDriveIsNeitherListedNorWaitedOn) {
  UpdateMachine m(GetParam());
  const Files f;
  m.Machine().Write("APP/EDIT.EXE", f.old);
  const tests::PipeGuard pipe(m.Machine().Host("APP/PIPE.EXE"));
  ASSERT_TRUE(pipe.Made());
  m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, SearchSettings(""));
  auto& display = m.Play(R"(dialog 12036
dialog 109
key tab in=12036 after=500
expect 1015 count=1 in=12036
click 1 in=12036
dialog 10303
)");
  const auto result = m.Run();
  EXPECT_EQ(display.Finish(), "");
  EXPECT_FALSE(pipe.Released());
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.target, "C:\\APP\\EDIT.EXE");
  EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), f.next);
}

// A listing of a pattern that ends in a backslash fails, as on Windows, so such a search folder is
// not an existing folder: the fixed drives are searched, and a file outside that folder is found too.
TEST_P(OnBothListings, ASearchFolderEndingInABackslashSearchesTheFixedDrives) {
  for (const std::string folder : {"C:\\APP\\", "%WinDrive%\\APP\\"}) {
    SCOPED_TRACE(folder);
    UpdateMachine m(GetParam());
    shell::SetPathVariable("WinDrive", "C:");  // as the driver sets it from C:\WINDOWS
    const Files f;
    m.Machine().Write("APP/EDIT.EXE", f.old);
    m.Machine().Write("ELSEWHERE/EDIT.EXE", f.old);
    m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, SearchSettings(folder));
    auto& display = m.Play(R"(dialog 12036
dialog 109
key tab in=12036 after=500
expect 1015 count=2 in=12036
close in=12036
)");
    EXPECT_FALSE(m.Run().ok);
    EXPECT_EQ(display.Finish(), "");
    shell::ClearPathVariables();
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, OnBothListings,
                         ::testing::Values(platform::host::SystemKind::kWinNt, platform::host::SystemKind::kWin31),
                         [](const auto& param) {
                           return param.param == platform::host::SystemKind::kWinNt ? "winnt" : "win31";
                         });

TEST(Identification, AMissingSearchFolderSearchesTheFixedDrivesOnly) {
  UpdateMachine m;
  const Files f;
  m.Machine().Write("APP/EDIT.EXE", f.old);
  const std::filesystem::path removable = m.Root() / "REMOVABLE";
  std::filesystem::create_directories(removable);
  std::ofstream(removable / "EDIT.EXE", std::ios::binary) << f.old;
  m.Machine().Profile().DriveOf('A') = platform::host::Drive{removable, platform::host::DriveType::kRemovable};
  m.Machine().Profile().DriveOf('D') = platform::host::Drive{removable, platform::host::DriveType::kCdrom};
  m.Machine().Apply();
  m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, SearchSettings("C:\\NOWHERE"));
  auto& display = m.Play(R"(dialog 12036
dialog 109
key tab in=12036 after=500
expect 1015 count=2 in=12036
close in=12036
)");
  EXPECT_FALSE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
  // Two candidates, C:\APP\EDIT.EXE and C:\REMOVABLE\EDIT.EXE (that folder is on C: too): the
  // removable drive A: and the CD drive D: that show the same folder were not searched.
}

TEST(Identification, ACancelledSearchLeavesNoCandidatesEvenWhenItFoundSome) {
  UpdateMachine m;
  const Files f;
  m.Machine().Write("APP/A.EXE", f.old);  // listed first
  for (int i = 0; i < 60; ++i) m.Machine().Write("APP/B" + std::to_string(100 + i) + ".TXT", "x");
  m.MakeUpdate({{"A.EXE", f.old}}, {"A.EXE", f.next}, SearchSettings("C:\\APP"));
  auto& display = m.Play(R"(dialog 12036
dialog 109
click 2 in=109 after=20
expect 1015 count=0 in=12036
expect 1 disabled in=12036
click 2 in=12036
)");
  EXPECT_FALSE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
}

TEST(Identification, SelectFileReplacesTheListAndTheQuickTestJudgesThePick) {
  UpdateMachine m;
  const Files f;
  m.Machine().Write("APP/EDIT.EXE", f.old);
  m.Machine().Write("OTHER/EDIT.EXE", OldContent(20000, 3));
  m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, SearchSettings("C:\\APP"));
  auto& display = m.Play(R"(dialog 12036
dialog 109
key tab in=12036 after=500
expect 1015 count=1 in=12036
click 1002 in=12036
open title="Select File" filter="All Files (*.*)|*.*" name="" dir="" -> "C:\\OTHER\\EDIT.EXE"
expect 1015 count=1 in=12036
expect 1016 count=3 in=12036
dblclick 1015 0 in=12036
message caption="Updater QARN" text="The file 'C:\\OTHER\\EDIT.EXE' could not be updated." icon=stop buttons=ok -> ok
)");
  EXPECT_FALSE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");
  EXPECT_EQ(m.Machine().Read("OTHER/EDIT.EXE"), OldContent(20000, 3));
}

TEST(Identification, WithoutCandidatesOnlySelectFileLeadsToAFile) {
  UpdateMachine m;
  const Files f;
  m.Machine().Write("APP/EDIT.EXE", f.old);
  update::SettingsBlock settings = SearchSettings("");
  settings.searchDisks = 0;
  m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, settings);
  auto& display = m.Play(R"(dialog 12036
expect 1015 count=0 in=12036
expect 1 disabled in=12036
click 1002 in=12036
open -> "C:\\APP\\EDIT.EXE"
expect 1 enabled in=12036
click 1 in=12036
dialog 10303
)");
  const auto result = m.Run();
  EXPECT_EQ(display.Finish(), "");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), f.next);
}

TEST(Identification, TheStandardDialogStartsInTheFolderOfTheFirstCandidate) {
  for (const bool found : {true, false}) {
    UpdateMachine m;
    const Files f;
    if (found) m.Machine().Write("APP/SUB/EDIT.EXE", f.old);
    update::SettingsBlock settings = PlainSettings(1, 0);
    settings.searchDisks = 1;
    m.MakeUpdate({{"EDIT.EXE", f.old}}, {"EDIT.EXE", f.next}, settings);
    auto& display = m.Play(std::string("dialog 109\nopen title=\"Select the file you want to update\" dir=\"") +
                           (found ? "C:\\\\APP\\\\SUB\\\\" : "") + "\" -> cancel\n");
    EXPECT_FALSE(m.Run().ok);
    EXPECT_EQ(display.Finish(), "") << found;
  }
}

TEST(Identification, TheFullTestNeedsExactlyOneMatchingRecord) {
  struct Case {
    const char* what;
    int olds;            // old versions in the update, all with the target's identity
    bool sameHead;       // the target differs from the old version only after its first kilobyte
    const char* message;
  } const cases[] = {
      {"no match", 1, true, "No matching files found!"},
      {"two matching records", 2, false, "InitUpdateFile(): oops, there's more than one matching file!"},
  };
  for (const Case& c : cases) {
    UpdateMachine m;
    const Files f;
    std::string target = f.old;
    if (c.sameHead) target[5000] ^= 1;
    m.Machine().Write("APP/EDIT.EXE", target);
    std::vector<std::pair<std::string, std::string>> olds{{"EDIT.EXE", f.old}};
    if (c.olds == 2) olds.push_back({"EDIT.EXE", OldContent(20000, 4)});
    update::SettingsBlock settings = PlainSettings(1, 0);
    settings.writeLog = 1;
    m.MakeUpdate(olds, {"EDIT.EXE", f.next}, settings);
    if (c.olds == 2) {
      // The second record gets the first one's version, checksums and extension.
      std::string bytes = m.Machine().Read("UPD/APP.UPD");
      const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                                          static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
                                          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24);
      };
      const std::size_t records = word(20);
      ASSERT_EQ(word(24), 2u * 274u);
      bytes.replace(records + 274, 272, bytes.substr(records, 272));
      m.Machine().Write("UPD/APP.UPD", bytes);
    }
    auto& display = m.Play(std::string("open -> \"C:\\\\APP\\\\EDIT.EXE\"\nmessage caption=DebugStr text=\"") +
                           c.message + "\" -> ok\n");
    EXPECT_FALSE(m.Run().ok) << c.what;
    EXPECT_EQ(display.Finish(), "") << c.what;
    EXPECT_EQ(m.Machine().Read("APP/EDIT.EXE"), target);
    // The log was begun, and the failed full test leaves it with its first block only.
    const std::string log = m.Machine().Read("APP/uqarnlog.txt");
    EXPECT_NE(log.find("Original File Info...\r\nFile Path: C:\\APP\\EDIT.EXE\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Version:"), std::string::npos) << "no version resource, no version line";
    EXPECT_EQ(log.find("unsuccessful"), std::string::npos) << log;
  }
}

TEST(Identification, ARealWindowsDllIsKnownByItsVersionResource) {
  UpdateMachine m;
  std::ifstream in(kZlibDll, std::ios::binary);
  const std::string dll((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(dll.size(), 4096u);
  std::string next = dll;
  next[next.size() - 100] ^= 0x20;
  next += "appended by the new version";
  std::string sameVersion = dll;  // same version resource, other bytes after the first kilobyte
  sameVersion[dll.size() - 10] ^= 1;
  m.Machine().Write("APP/ZLIB1.DLL", dll);
  m.Machine().Write("APP/COPY/ZLIB1.DLL", sameVersion);  // listed first: COPY comes before ZLIB1.DLL
  update::SettingsBlock settings = SearchSettings("C:\\APP");
  settings.writeLog = 1;
  m.MakeUpdate({{"zlib1.dll", dll}}, {"zlib1.dll", next}, settings);
  auto& display = m.Play(R"(dialog 12036
dialog 109
key tab in=12036 after=500
expect 1015 count=2 in=12036
select 1015 0 in=12036
click 1 in=12036
message caption=DebugStr text="No matching files found!" -> ok
)");
  EXPECT_FALSE(m.Run().ok);
  EXPECT_EQ(display.Finish(), "");

  auto& again = m.Play(R"(dialog 12036
dialog 109
select 1015 1 in=12036 after=500
click 1 in=12036
dialog 10303
)");
  const auto result = m.Run();
  EXPECT_EQ(again.Finish(), "");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.target, "C:\\APP\\ZLIB1.DLL");
  EXPECT_EQ(m.Machine().Read("APP/ZLIB1.DLL"), next);
  const std::string log = m.Machine().Read("APP/uqarnlog.txt");
  EXPECT_NE(log.find("Version: 1, 2, 13, "), std::string::npos) << log;
  EXPECT_NE(log.find("New File Info..."), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\nUpdate was successful.\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tests::update_e2e
