/*
 * Runs the KERNEL32 calls against real files: searches, copies, short paths, file times,
 * attributes, deletion and lookup by name. Each test makes a TestMachine, and those that need
 * files write them on the host side and then reach them by DOS path, so "d/SHORT.TXT" there is
 * "C:\\d\\SHORT.TXT" in the calls. Expected short names are computed with dosfs::ShortNameOf or
 * kept to names that already fit 8.3. GetLastError is read straight after the call that failed,
 * since a later call may replace its value.
 */
#include "platform/kernel32/kernel32.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dosfs/short_name.h"
#include "tests/support/test_machine.h"

namespace platform::kernel32 {
namespace {

using host::SystemKind;
using tests::TestMachine;

TEST(Kernel32, FindShowsLongNamesWithTheirShortForms) {
  TestMachine machine;
  machine.Write("d/Read Me First.html", "hello");
  machine.Write("d/SHORT.TXT", "x");
  WIN32_FIND_DATAA data;
  // The checks below fix the order as well as the names: the long name must come first, though a
  // host folder lists its entries in no promised order.
  const HANDLE search = FindFirstFileA("C:\\d\\*.*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "Read Me First.html");
  EXPECT_EQ(data.cAlternateFileName, dosfs::ShortNameOf("Read Me First.html"));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  ASSERT_TRUE(FindNextFileA(search, &data));
  EXPECT_STREQ(data.cFileName, "SHORT.TXT");
  EXPECT_STREQ(data.cAlternateFileName, "");
  // Running out of entries is reported as a failure with its own error code. The search handle
  // stays open after it, so FindClose still succeeds once; the second close fails because the
  // handle no longer names a search.
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));
  // When nothing matches at the start the error is ERROR_FILE_NOT_FOUND, not ERROR_NO_MORE_FILES,
  // and there is no handle to close.
  EXPECT_EQ(FindFirstFileA("C:\\d\\*.exe", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("C:\\d\\", &data), INVALID_HANDLE_VALUE);  // a pattern ending in a separator
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The basic level names entries and tells folders from files, without what a stat of each file
// would add; folders keep their times. FindNextFileA goes on at the level of its search.
TEST(Kernel32, TheBasicLevelNamesFilesAndFoldersWithoutTheirDetails) {
  TestMachine machine;
  machine.Write("d/Read Me First.html", "hello");
  machine.Write("d/sub/x.txt", "x");
  // Without write permission removed here, the attribute check below would pass even if the basic
  // level did look up read-only.
  std::filesystem::permissions(machine.Host("d/Read Me First.html"), std::filesystem::perms::owner_read);
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileExA("C:\\d\\*.*", FindExInfoBasic, &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "Read Me First.html");
  EXPECT_STREQ(data.cAlternateFileName, "");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);  // read-only is not reported here
  // The file holds 5 bytes, so a 0 shows that the size was left out rather than read.
  EXPECT_EQ(data.nFileSizeLow, 0u);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0u);
  ASSERT_TRUE(FindNextFileA(search, &data));
  EXPECT_STREQ(data.cFileName, "sub");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  // One unit of the high half is 2^32 times 100 ns, about 429 seconds, so any real date makes it
  // nonzero and 0 can stand for a time not filled in.
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(FindNextFileA(search, &data));
  FindClose(search);
  // 2 is the first value past FindExInfoBasic. The enum has int as its fixed type, so the cast is
  // well defined and the function itself has to refuse the level.
  EXPECT_EQ(FindFirstFileExA("C:\\d\\*.*", static_cast<FINDEX_INFO_LEVELS>(2), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Kernel32, CopyKeepsTimesAndRespectsFailIfExists) {
  TestMachine machine;
  machine.Write("src.txt", "new");
  machine.Write("dst.txt", "old");
  // Two days back, so that a copy stamped with the current time cannot pass the comparison below.
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(machine.Host("src.txt"), when);
  EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\dst.txt", 1));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // The same call with failIfExists at 0 replaces the old contents, and the copy takes the
  // source's time exactly.
  EXPECT_TRUE(CopyFileA("C:\\src.txt", "C:\\dst.txt", 0));
  EXPECT_EQ(machine.Read("dst.txt"), "new");
  EXPECT_EQ(std::filesystem::last_write_time(machine.Host("dst.txt")), when);
  EXPECT_FALSE(CopyFileA("C:\\missing.txt", "C:\\x.txt", 0));
}

TEST(Kernel32, ShortPathNamesComeFromTheDisk) {
  TestMachine machine;
  machine.Write("Program Files/My Product/readme.txt", "x");
  char buffer[260];
  // The path is written in another case than on disk. The result has an upper-case drive letter
  // and the short form of each folder, while the last part, which already fits 8.3, comes back in
  // capitals.
  const DWORD length = GetShortPathNameA("c:\\program files\\my product\\README.TXT", buffer, sizeof buffer);
  const std::string expected = "C:\\" + dosfs::ShortNameOf("Program Files") + "\\" + dosfs::ShortNameOf("My Product") + "\\README.TXT";
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(length, expected.size());
  char small[8] = "keep";
  // The two results count differently: success gives the length without the NUL, a buffer too
  // small gives the size needed with it. Here 3 + 8 + 1 = 12 does not fit in 8 bytes, and the
  // buffer must keep its old text.
  EXPECT_EQ(GetShortPathNameA("C:\\Program Files", small, sizeof small), 12u);  // "C:\\PR~vwxyz" and its NUL
  EXPECT_STREQ(small, "keep");
  EXPECT_EQ(GetShortPathNameA("C:\\nowhere", buffer, sizeof buffer), 0u);
}

TEST(Kernel32, FileTimesOnAHandleAndTheirConversions) {
  TestMachine machine;
  machine.Write("f.txt", "x");
  // Mode 1 opens for writing.
  const HFILE file = _lopen("C:\\f.txt", 1);
  ASSERT_NE(file, kernel::HFILE_ERROR);
  // As a single number this is (869750000 + 11644473600) * 10^7 + 5000000 = 125142236005000000,
  // split into two 32-bit halves.
  const FILETIME written = FileTimeOfUnix(869750000, 500000000);  // 1997-07-24 13:13:20.5 UTC
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  FILETIME got;
  EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &got));
  EXPECT_EQ(got.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(got.dwHighDateTime, written.dwHighDateTime);
  // A time of {0, 0} asks for no change, as a null one does: the file keeps its time rather than
  // going back to 1601 (which Linux clamps to 1901).
  const FILETIME unchanged{0, 0};
  EXPECT_TRUE(SetFileTime(file, &unchanged, &unchanged, &unchanged));
  EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &got));
  EXPECT_EQ(got.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(got.dwHighDateTime, written.dwHighDateTime);
  _lclose(file);

  SYSTEMTIME system;
  // The half second becomes 500 milliseconds. Months count from 1, but days of the week count from
  // Sunday as 0.
  EXPECT_TRUE(FileTimeToSystemTime(&written, &system));
  EXPECT_EQ(system.wYear, 1997);
  EXPECT_EQ(system.wMonth, 7);
  EXPECT_EQ(system.wDay, 24);
  EXPECT_EQ(system.wHour, 13);
  EXPECT_EQ(system.wMinute, 13);
  EXPECT_EQ(system.wSecond, 20);
  EXPECT_EQ(system.wMilliseconds, 500);
  EXPECT_EQ(system.wDayOfWeek, 4);  // a Thursday

  // From 1601 to 1970 there are 134774 days, or 11644473600 seconds; times 10^7 intervals a second
  // this gives the number below.
  const FILETIME epoch = FileTimeOfUnix(0, 0);
  EXPECT_EQ((static_cast<std::uint64_t>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime, 116444736000000000ull);
}

TEST(Kernel32, AttributesAndDeletion) {
  TestMachine machine;
  machine.Write("f.txt", "x");
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_READONLY));
  // The archive bit is reported although the call above did not ask for it: 0x01 | 0x20 = 0x21.
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  // Linux decides deletion by the folder's permissions, not the file's, so this refusal has to
  // come from DeleteFileA itself.
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // FILE_ATTRIBUTE_NORMAL clears read-only, which is what lets the deletion below go through.
  EXPECT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST(Kernel32, OnlyWindows95AndNtHaveIt) {
  for (auto kind : {SystemKind::kWin31, SystemKind::kWin95, SystemKind::kWinNt}) {
    TestMachine machine(kind);
    EXPECT_EQ(GetProcAddress32("CopyFileA") != nullptr, kind != SystemKind::kWin31);
  }
  // The default machine must be a kind that has KERNEL32, or DeleteFileA would not be found below.
  TestMachine machine;
  SetHiddenFunctions({"CopyFileA"});
  EXPECT_EQ(GetProcAddress32("CopyFileA"), nullptr);
  EXPECT_NE(GetProcAddress32("DeleteFileA"), nullptr);
  // The hidden set is not tied to a machine in this call, so it is emptied here to keep CopyFileA
  // from staying hidden.
  SetHiddenFunctions({});
  // A real Win32 function, but not one of those in the table.
  EXPECT_EQ(GetProcAddress32("CreateProcessA"), nullptr);
}

}  // namespace
}  // namespace platform::kernel32
