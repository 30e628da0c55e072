/*
 * Checks DOS path parsing, resolution, find patterns and folder listings against real files on the
 * host. Each test first sets up a TestMachine, whose Write and Host take paths below the folder
 * that the DOS side sees as C:. Files are written there, then looked up by DOS path or listed by
 * host path, and the results are compared with host paths, counts or attribute bits. Expected
 * aliases come from ShortNameOf, because they contain hash digits.
 */
#include "platform/dosfs/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dosfs/short_name.h"
#include "tests/support/test_machine.h"

namespace platform::dosfs {
namespace {

using host::SystemKind;
using tests::TestMachine;

// In the first path "." is skipped, "b" is pushed and popped again, and the trailing separator
// adds nothing. The drive letter is raised but the names keep their case.
TEST(DosPath, ParsesAndNormalises) {
  TestMachine machine;
  EXPECT_EQ(FormatDosPath(*ParseDosPath("c:/a/./b/../c\\")), "C:\\a\\c");
  EXPECT_EQ(FormatDosPath(*ParseDosPath("D:\\..\\..\\x")), "D:\\x");  // never above the root
  EXPECT_FALSE(ParseDosPath(""));
  EXPECT_FALSE(ParseDosPath("1:\\x"));
}

// The same lookup of NEW.TXT fails before the write and succeeds after it, so a cached folder
// listing would break this test.
TEST(DosPath, MatchesWithoutRegardToCaseAndFindsNewFilesAtOnce) {
  TestMachine machine;
  machine.Write("Apps/Editor/Edit.exe", "x");
  const auto resolved = Resolve("C:\\APPS\\EDITOR\\EDIT.EXE", NameView::kShort);
  ASSERT_TRUE(resolved);
  // The host path carries the spelling on disk, not the upper case that was asked for.
  EXPECT_EQ(resolved->host, machine.Host("Apps/Editor/Edit.exe"));
  EXPECT_FALSE(Resolve("C:\\APPS\\EDITOR\\NEW.TXT", NameView::kShort));
  machine.Write("Apps/Editor/new.txt", "y");
  EXPECT_TRUE(Resolve("C:\\APPS\\EDITOR\\NEW.TXT", NameView::kShort));
  EXPECT_FALSE(Resolve("Q:\\APPS", NameView::kLong));  // no such drive
  // EDIT.EXE is a file in a middle position, so the walk stops there without looking for X.
  EXPECT_FALSE(Resolve("C:\\APPS\\EDITOR\\EDIT.EXE\\X", NameView::kLong));
}

// All three names contain spaces, so none is a valid 8.3 name and the short view can reach them
// only by alias. The long path is in lower case, so it also exercises the comparison without
// regard to case.
TEST(DosPath, LongNamesOnlyThroughTheirAliasesInTheShortView) {
  TestMachine machine;
  machine.Write("Program Files/My Product/Read Me First.html", "x");
  const std::string folder = ShortNameOf("Program Files");
  const std::string product = ShortNameOf("My Product");
  const std::string file = ShortNameOf("Read Me First.html");
  const std::string viaAliases = "C:\\" + folder + "\\" + product + "\\" + file;
  const std::string longPath = "C:\\program files\\my product\\read me first.html";

  EXPECT_TRUE(Resolve(viaAliases, NameView::kShort));
  EXPECT_FALSE(Resolve(longPath, NameView::kShort));
  EXPECT_TRUE(Resolve(longPath, NameView::kShortOrLong));
  EXPECT_TRUE(Resolve(longPath, NameView::kLong));
  EXPECT_TRUE(Resolve(viaAliases, NameView::kLong));  // the 32-bit side takes short names too
}

// The base is cut to eight characters and the extension to three; the long view keeps the name
// whole. TEMP is not the last component and must exist already, which this test leaves to
// TestMachine.
TEST(DosPath, NewNamesInTheShortViewAreCutToEightDotThree) {
  TestMachine machine;
  const auto resolved = Resolve("C:\\TEMP\\LONGFILENAME.TEXT", NameView::kShort, Leaf::kMayBeNew);
  ASSERT_TRUE(resolved);
  EXPECT_FALSE(resolved->exists);
  EXPECT_EQ(resolved->host, machine.Host("TEMP/LONGFILE.TEX"));
  EXPECT_EQ(Resolve("C:\\TEMP\\Long File Name.text", NameView::kLong, Leaf::kMayBeNew)->host,
            machine.Host("TEMP/Long File Name.text"));
}

// The folder of C: lies below the host root, so both C: and Z: hold the file and the deeper one
// must win. "app.exe" already fits 8.3 and is merely raised to upper case, whereas "Program Files"
// needs an alias.
TEST(DosPath, HostPathsShowThroughTheClosestDrive) {
  TestMachine machine;
  machine.Write("Program Files/app.exe", "x");
  EXPECT_EQ(ToDosPath(machine.Host("Program Files/app.exe"), NameView::kLong), "C:\\Program Files\\app.exe");
  EXPECT_EQ(ToDosPath(machine.Host("Program Files/app.exe"), NameView::kShort),
            "C:\\" + ShortNameOf("Program Files") + "\\APP.EXE");
  // Outside C:, the host root is still reached through Z:.
  EXPECT_EQ(ToDosPath("/usr/bin", NameView::kLong), "Z:\\usr\\bin");
}

TEST(Listing, NeverLeadsAWalkIntoALinkOrTheVirtualFileSystems) {
  TestMachine machine;
  machine.Write("real/inside.txt", "x");
  machine.Write("dir/file.txt", "y");
  std::filesystem::create_directory_symlink(machine.Host("real"), machine.Host("dir/linked"));
  // This link points back at the folder that holds it. It is still listed, since the ancestor
  // check applies to real folders and not to links.
  std::filesystem::create_directory_symlink(machine.Host("dir"), machine.Host("dir/loop"));
  std::filesystem::create_symlink(machine.Host("dir/file.txt"), machine.Host("dir/filelink.txt"));

  const auto listing = ListFolder(machine.Host("dir"));
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 4u);
  for (const HostEntry& entry : *listing) {
    EXPECT_FALSE(entry.IsFolder()) << entry.hostName;  // links to folders are plain entries
  }
  // '.' sorts before 'l', so file.txt comes first and filelink.txt second.
  EXPECT_TRUE((*listing)[1].isLink);                     // filelink.txt, sorted by host name
  EXPECT_EQ((*listing)[1].info.st_size, 1);              // a link to a file is the file
  // An explicit path through a linked folder still opens.
  EXPECT_TRUE(Resolve("C:\\DIR\\LINKED\\INSIDE.TXT", NameView::kShort));

  // The host root is where the virtual folders would appear by name.
  const auto root = ListFolder("/");
  ASSERT_TRUE(root);
  for (const HostEntry& entry : *root) {
    EXPECT_TRUE(entry.hostName != "proc" && entry.hostName != "sys" && entry.hostName != "dev" &&
                entry.hostName != "run")
        << entry.hostName;
  }
  EXPECT_FALSE(ListFolder("/proc/self"));
  EXPECT_FALSE(Resolve("Z:\\PROC\\SELF\\STATUS", NameView::kLong));
  struct Case {
    const char* path;
    bool hidden;
  };
  // The first five paths are compared as plain text, where "/procfs" shows that a shared prefix is
  // not enough. The last four contain "/." or "//" and are normalised first, so
  // "/srv/../sys/kernel" counts as "/sys/kernel".
  for (const Case c : {Case{"/proc", true}, Case{"/run/user/0", true}, Case{"/dev/", true},
                       Case{"/procfs", false}, Case{"/srv/proc", false}, Case{"/home/.dev", false},
                       Case{"/srv/../sys/kernel", true}, Case{"//dev//shm", true}, Case{"/./run", true}}) {
    EXPECT_EQ(IsVirtualHostPath(c.path), c.hidden) << c.path;
  }
}

TEST(Listing, FindMatchesAgainstTheNamesOfTheView) {
  TestMachine machine;
  machine.Write("d/Report 2024.doc", "x");
  machine.Write("d/SHORT.DOC", "x");
  machine.Write("d/other.txt", "x");
  // Both .doc files match by short name, one through an alias that keeps its extension as ".DOC".
  EXPECT_EQ(FindMatches("C:\\D\\*.DOC", NameView::kShort)->size(), 2u);
  EXPECT_EQ(FindMatches("C:\\D\\Report*", NameView::kLong)->size(), 1u);
  EXPECT_EQ(FindMatches("C:\\D\\Report*", NameView::kShort)->size(), 0u);  // its short name is REPO~...
  EXPECT_EQ(FindMatches("C:\\D\\OTHER.TXT", NameView::kShort)->size(), 1u);
  // A missing folder gives nullopt, unlike the empty result above for a pattern that matches
  // nothing.
  EXPECT_FALSE(FindMatches("C:\\NOPE\\*.*", NameView::kShort));
}

TEST(Listing, AttributesFollowTheHost) {
  TestMachine machine;
  machine.Write("a/.hidden", "x");
  machine.Write("a/locked.txt", "x");
  std::filesystem::permissions(machine.Host("a/locked.txt"), std::filesystem::perms::owner_read);
  const auto listing = ListFolder(machine.Host(""));
  // Searched by name because the root also holds folders that TestMachine supplies, so the
  // position of "a" is not fixed.
  const auto a = std::find_if(listing->begin(), listing->end(), [](auto& e) { return e.hostName == "a"; });
  EXPECT_EQ(DosAttributes(*a), 0x10);
  const auto inner = ListFolder(machine.Host("a"));
  // Files start from archive, 0x20; the leading dot adds 0x02, and having no write bit adds 0x01.
  // The indexes hold because '.' sorts before 'l'.
  EXPECT_EQ(DosAttributes((*inner)[0]), 0x22);  // .hidden: hidden, archive
  EXPECT_EQ(DosAttributes((*inner)[1]), 0x21);  // locked.txt: read-only, archive
}

}  // namespace
}  // namespace platform::dosfs
