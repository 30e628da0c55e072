/*
 * Exercises the 16-bit file calls from opening to closing, on a TestMachine built anew for each
 * case. Files are placed and checked through the machine by host name, while the calls under test
 * reach them by DOS path, so both sides of the name mapping take part. The handle table is shared
 * by the whole process, which is why the tests close what they open and some check that
 * OpenHandleCount is back at 0. Expected failures are read from the return value and, for
 * OpenFile, from nErrCode.
 */
#include "platform/kernel/file_io.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/dosfs/short_name.h"
#include "platform/host/host_io.h"
#include "platform/kernel/handle_table.h"
#include "tests/support/test_machine.h"

namespace platform::kernel {
namespace {

using host::SystemKind;
using tests::TestMachine;

TEST(FileIo, CreateWriteSeekReadClose) {
  TestMachine machine;
  const HFILE out = _lcreat("C:\\TEMP\\DATA.BIN", kNormal);
  ASSERT_NE(out, HFILE_ERROR);
  EXPECT_GE(out, 5);  // DOS keeps 0 to 4 for its devices
  EXPECT_EQ(_lwrite(out, "hello world", 11), 11);
  EXPECT_EQ(_llseek(out, 5, 0), 5);
  EXPECT_EQ(_lwrite(out, "", 0), 0);  // writing nothing cuts the file here
  // Seeking to the end gives the new length: 11 bytes were written, and the cut at position 5 left
  // "hello".
  EXPECT_EQ(_llseek(out, 0, 2), 5);
  EXPECT_EQ(_lclose(out), 0);
  EXPECT_EQ(_lclose(out), HFILE_ERROR);  // closed twice
  EXPECT_EQ(machine.Read("TEMP/DATA.BIN"), "hello");

  // The lower-case path must find the file created in upper case.
  const HFILE in = _lopen("c:\\temp\\data.bin", OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(in, HFILE_ERROR);
  char buffer[16] = {};
  EXPECT_EQ(_hread(in, buffer, sizeof buffer), 5);
  // At the end of the file a read returns 0, which is different from the -1 of a failure.
  EXPECT_EQ(_hread(in, buffer, sizeof buffer), 0);
  EXPECT_EQ(_hwrite(in, "x", 1), -1);  // opened for reading only
  EXPECT_EQ(_llseek(in, -1, 0), -1);
  _lclose(in);
  EXPECT_EQ(OpenHandleCount(), 0);
}

TEST(FileIo, ShareModesAreKeptBetweenTheProgramsOwnHandles) {
  TestMachine machine;
  machine.Write("f.txt", "x");
  const HFILE exclusive = _lopen("C:\\F.TXT", OF_READ | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(exclusive, HFILE_ERROR);
  // The second open denies nothing itself; it fails because the first handle denies reading to
  // others.
  EXPECT_EQ(_lopen("C:\\F.TXT", OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
  _lclose(exclusive);
  const HFILE denyWrite = _lopen("C:\\F.TXT", OF_READ | OF_SHARE_DENY_WRITE);
  const HFILE reader = _lopen("C:\\F.TXT", OF_READ | OF_SHARE_DENY_NONE);
  EXPECT_NE(reader, HFILE_ERROR);
  // The reader gets in because it does not write. This open asks for writing as well, which the
  // first handle denies.
  EXPECT_EQ(_lopen("C:\\F.TXT", OF_READWRITE | OF_SHARE_DENY_NONE), HFILE_ERROR);
  _lclose(reader);
  _lclose(denyWrite);
  const HFILE writer = _lopen("C:\\F.TXT", 0x42);  // read-write, deny none: what the update opens with
  EXPECT_NE(writer, HFILE_ERROR);
  _lclose(writer);
}

TEST(FileIo, ReadOnlyFilesRefuseWritingAndDeletion) {
  TestMachine machine;
  machine.Write("ro.txt", "x");
  // Leaves mode 0400. The calls look for write bits in the mode, so the refusals below hold even
  // when the tests run as root.
  std::filesystem::permissions(machine.Host("ro.txt"), std::filesystem::perms::owner_read);
  EXPECT_EQ(_lopen("C:\\RO.TXT", OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(_lcreat("C:\\RO.TXT", kNormal), HFILE_ERROR);
  OFSTRUCT info;
  EXPECT_EQ(OpenFile("C:\\RO.TXT", &info, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, 5);
  EXPECT_TRUE(machine.Exists("ro.txt"));
}

TEST(FileIo, OpenFileDeletesExistsAndParses) {
  TestMachine machine;
  machine.Write("a.txt", "x");
  OFSTRUCT info;
  EXPECT_NE(OpenFile("C:\\A.TXT", &info, OF_EXIST), HFILE_ERROR);
  EXPECT_STREQ(info.szPathName, "C:\\A.TXT");
  EXPECT_EQ(OpenHandleCount(), 0);
  EXPECT_NE(OpenFile("C:\\A.TXT", &info, OF_DELETE), HFILE_ERROR);
  EXPECT_FALSE(machine.Exists("a.txt"));
  EXPECT_EQ(OpenFile("C:\\A.TXT", &info, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, 2);
  // Folder X does not exist: OF_PARSE works on the text of the path alone and folds the ".." away.
  EXPECT_EQ(OpenFile("C:\\X\\..\\B.TXT", &info, OF_PARSE), 0);
  EXPECT_STREQ(info.szPathName, "C:\\B.TXT");
}

TEST(FileIo, OnWindows31ALongNameIsReachedOnlyThroughItsAlias) {
  struct Case {
    SystemKind kind;
    bool longNameOpens;
  };
  for (const Case c : {Case{SystemKind::kWin31, false}, Case{SystemKind::kWin95, true}, Case{SystemKind::kWinNt, true}}) {
    TestMachine machine(c.kind);
    machine.Write("Long Folder Name/Read Me.txt", "x");
    // Each part of the path is shortened separately, as each folder and file has an alias of its
    // own.
    const std::string alias = "C:\\" + dosfs::ShortNameOf("Long Folder Name") + "\\" + dosfs::ShortNameOf("Read Me.txt");
    const HFILE viaAlias = _lopen(alias, OF_READ);
    // The alias has to work on all three systems; only the long name depends on the kind.
    EXPECT_NE(viaAlias, HFILE_ERROR);
    _lclose(viaAlias);
    const HFILE viaLong = _lopen("C:\\Long Folder Name\\Read Me.txt", OF_READ);
    EXPECT_EQ(viaLong != HFILE_ERROR, c.longNameOpens);
    if (viaLong != HFILE_ERROR) _lclose(viaLong);
  }
}

TEST(FileIo, InjectedFaultsFailAsTheHostWould) {
  TestMachine machine;
  // The fault strikes one call: the first creation fails and the same creation succeeds right
  // after.
  host::FailNthCall(host::FileOp::kCreate, 1, ENOSPC);
  EXPECT_EQ(_lcreat("C:\\TEMP\\X.TMP", kNormal), HFILE_ERROR);
  const HFILE file = _lcreat("C:\\TEMP\\X.TMP", kNormal);
  ASSERT_NE(file, HFILE_ERROR);
  // Counting starts here, so "ab" is written and "cd" fails with 0xFFFF.
  host::FailNthCall(host::FileOp::kWrite, 2);
  EXPECT_EQ(_lwrite(file, "ab", 2), 2);
  EXPECT_EQ(_lwrite(file, "cd", 2), static_cast<std::uint16_t>(HFILE_ERROR));
  _lclose(file);
}

}  // namespace
}  // namespace platform::kernel
