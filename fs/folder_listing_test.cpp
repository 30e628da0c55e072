/*
 * Tells the two listing paths apart by the names that come back: a long name shows the 32-bit
 * services ran, its 8.3 form the DOS ones. Each test builds a machine, writes files, sets up the
 * services with chosen KERNEL32 functions hidden, then lists or looks up. The services are one
 * process-wide state, so each round ends by releasing them.
 */
#include "fs/folder_listing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dosfs/short_name.h"
#include "platform/kernel32/kernel32.h"
#include "tests/support/test_machine.h"

namespace fs {
namespace {

using platform::host::SystemKind;
using tests::TestMachine;

// A listing that did not start yields an empty set, and Next is not called on it. Folders get a
// trailing backslash, so a wrong kind fails the comparison too.
std::set<std::string> Names(FolderListing& listing) {
  std::set<std::string> names;
  for (bool more = listing.Started(); more; more = listing.Next()) {
    if (std::string_view(listing.Name()) == "." || std::string_view(listing.Name()) == "..") continue;
    names.insert(std::string(listing.Name()) + (listing.IsFolder() ? "\\" : ""));
  }
  return names;
}

TEST(FolderListing, ListsWithTheServicesThisCallTakes) {
  const std::string shortName = platform::dosfs::ShortNameOf("Read Me First.html");
  struct Case {
    const char* what;
    SystemKind kind;
    std::set<std::string> hidden;  // KERNEL32 functions the system lacks
    ListingPath path;
    bool longNames;  // the listing went the 32-bit way
  };
  const Case cases[] = {
      {"Windows 3.1 has only the 16-bit services", SystemKind::kWin31, {}, ListingPath::kThisCallDecides, false},
      {"NT lists with FindFirstFileA", SystemKind::kWinNt, {}, ListingPath::kThisCallDecides, true},
      {"without FindNextFileA a listing cannot go on", SystemKind::kWinNt, {"FindNextFileA"},
       ListingPath::kThisCallDecides, false},
      {"the staging directory's listings are 16-bit everywhere", SystemKind::kWinNt, {}, ListingPath::kSixteenBit,
       false},
  };
  for (const Case& c : cases) {
    TestMachine machine(c.kind);
    machine.Write("D/Read Me First.html", "x");
    machine.Write("D/SUB/A.TXT", "x");
    // Setup looks each function up once and keeps the pointer, so hiding matters only around that
    // call.
    platform::kernel32::SetHiddenFunctions(c.hidden);
    SetUp32BitServicesWithoutCompanion();
    platform::kernel32::SetHiddenFunctions({});
    for (const ListingDetail detail : {ListingDetail::kFull, ListingDetail::kNamesAndKinds}) {
      // Scoped to the loop body: the destructor closes the search through the services' function
      // table, which the release below clears.
      FolderListing listing("C:\\D\\*.*", detail, c.path);
      const std::string file = c.longNames ? "Read Me First.html" : shortName;
      EXPECT_EQ(Names(listing), (std::set<std::string>{file, "SUB\\"})) << c.what;
    }
    Release32BitServices();
  }
}

// The DOS path would reduce the folder to "C:\LongFold".
TEST(FolderListing, AnEntrysAttributesNeedOnlyTheFindFirstAndTheClose) {
  TestMachine machine(SystemKind::kWinNt);
  machine.Write("Long Folder Name/A.TXT", "x");
  platform::kernel32::SetHiddenFunctions({"FindNextFileA"});
  SetUp32BitServicesWithoutCompanion();
  platform::kernel32::SetHiddenFunctions({});
  // Found by its long name, which only the 32-bit path knows.
  const auto folder = FindEntryAttributes("C:\\Long Folder Name");
  ASSERT_TRUE(folder.has_value());
  EXPECT_NE(*folder & kFolderAttribute, 0u);
  EXPECT_FALSE(FindEntryAttributes("C:\\Long Folder Name\\B.TXT").has_value());
  Release32BitServices();
}

}  // namespace
}  // namespace fs
