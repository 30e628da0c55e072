/*
 * Runs the DOS file calls, the system queries and the copying of host permissions against a test
 * machine whose host files appear under C:. A typical test writes host files, calls the services
 * with DOS paths, and then checks both the DOS answer and what is left on the host. The system
 * tests also change the machine's kind, drives and clock and look at what a 16-bit caller is told.
 * Many checks pin exact DOS error codes, since programs tell cases apart by them.
 */
#include "platform/kernel/dos_services.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/kernel/file_io.h"
#include "platform/kernel/system_info.h"
#include "tests/support/pipe_guard.h"
#include "tests/support/test_machine.h"

namespace platform::kernel {
namespace {

using host::SystemKind;
using tests::TestMachine;

// Gathers names in a set, so the tests do not depend on listing order. An error ends the loop just
// as the last entry does, so a missing folder also gives an empty set.
std::set<std::string> Find(std::string_view pattern, std::uint16_t mask) {
  std::set<std::string> names;
  find_t found;
  for (auto status = _dos_findfirst(pattern, mask, &found); status == 0; status = _dos_findnext(&found)) {
    names.insert(found.name);
  }
  return names;
}

TEST(DosServices, FindFirstShowsHiddenAndFoldersOnlyWhenAsked) {
  TestMachine machine;
  machine.Write("d/plain.txt", "x");
  machine.Write("d/.secret", "x");
  machine.Write("d/sub/inner.txt", "x");
  EXPECT_EQ(Find("C:\\D\\*.*", 0), (std::set<std::string>{"PLAIN.TXT"}));
  EXPECT_EQ(Find("C:\\D\\*.*", _A_SUBDIR), (std::set<std::string>{"PLAIN.TXT", "SUB"}));
  // 0x37 is every DosAttribute bit together, so the hidden file joins the other two. Just the
  // count is checked, which leaves its short name open.
  EXPECT_EQ(Find("C:\\D\\*.*", 0x37).size(), 3u);
  find_t found;
  // An existing folder without a match answers 2, a missing folder 3.
  EXPECT_EQ(_dos_findfirst("C:\\D\\*.EXE", 0x37, &found), 2);
  EXPECT_EQ(_dos_findfirst("C:\\NONE\\*.*", 0x37, &found), 3);
  EXPECT_EQ(_dos_findfirst("C:\\D", 0x37, &found), 0);    // the folder itself
  EXPECT_EQ(_dos_findfirst("C:\\D\\", 0x37, &found), 2);  // no name after the separator
  EXPECT_EQ(_dos_findfirst("C:\\D/", 0x37, &found), 2);
}

// DOS knows no FIFOs: a listing leaves one out, and every way of opening one is refused with
// "access denied" at once instead of waiting for a writer that never comes.
TEST(DosServices, ANamedPipeIsNotListedAndNeverWaitedOn) {
  TestMachine machine;
  machine.Write("d/real.exe", "x");
  const tests::PipeGuard pipe(machine.Host("d/pipe.exe"));
  ASSERT_TRUE(pipe.Made());
  EXPECT_EQ(Find("C:\\D\\*.*", 0x37), (std::set<std::string>{"REAL.EXE"}));
  find_t found;
  // Naming the pipe exactly must not find it either.
  EXPECT_EQ(_dos_findfirst("C:\\D\\PIPE.EXE", 0x37, &found), 2);
  OFSTRUCT info;
  // The styles cover testing for the file and creating it as well as opening it, since each could
  // reach the host by another path.
  for (const std::uint16_t style : {OF_READ, OF_WRITE, OF_READWRITE, OF_EXIST, OF_CREATE}) {
    SCOPED_TRACE(style);
    EXPECT_EQ(OpenFile("C:\\D\\PIPE.EXE", &info, style), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 5);
  }
  EXPECT_EQ(_lopen("C:\\D\\PIPE.EXE", OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lcreat("C:\\D\\PIPE.EXE", kNormal), HFILE_ERROR);
  int handle = 0;
  // _dos_open returns the error code itself, where the calls above return HFILE_ERROR.
  EXPECT_EQ(_dos_open("C:\\D\\PIPE.EXE", 0, &handle), 5);
  for (const char* mode : {"r", "rb", "w", "a", "r+"}) EXPECT_EQ(crt::fopen("C:\\D\\PIPE.EXE", mode), 0u) << mode;
  EXPECT_FALSE(pipe.Released());
}

TEST(DosServices, FoundEntriesCarryTheirSizeDateAndAttributes) {
  TestMachine machine;
  machine.Write("f.bin", "12345");
  find_t found;
  ASSERT_EQ(_dos_findfirst("C:\\F.BIN", 0x37, &found), 0);
  EXPECT_EQ(found.size, 5u);
  EXPECT_EQ(found.attrib, _A_ARCH);
  // The top seven bits count years from 1980, so at least 40 means the time of the file just
  // written came through.
  EXPECT_GE(found.wr_date >> 9, 2020 - 1980);
  // A listing of names and kinds alone leaves out what only a stat of the file gives.
  std::filesystem::permissions(machine.Host("f.bin"), std::filesystem::perms::owner_read);
  // The file is read-only by now, yet the attribute must be missing here, because names and kinds
  // are read without a stat.
  ASSERT_EQ(_dos_findfirst("C:\\*.BIN", 0x37, &found, dosfs::Detail::kNamesAndKinds), 0);
  EXPECT_STREQ(found.name, "F.BIN");
  EXPECT_EQ(found.size, 0u);
  EXPECT_EQ(found.attrib, _A_ARCH);
  EXPECT_EQ(found.wr_date, 0u);
  // The same file in full detail does show read-only, so the omission above came from the detail
  // asked for.
  ASSERT_EQ(_dos_findfirst("C:\\*.BIN", 0x37, &found), 0);
  EXPECT_EQ(found.attrib, _A_ARCH | _A_RDONLY);
}

TEST(DosServices, DateAndTimeRoundTripInLocalTime) {
  TestMachine machine;
  machine.Write("f.txt", "x");
  int handle = 0;
  ASSERT_EQ(_dos_open("C:\\F.TXT", 2, &handle), 0);
  const std::uint16_t date = (1997 - 1980) << 9 | 8 << 5 | 24;  // 24 August 1997
  // The low field holds 10 for 20 seconds. An odd second could not survive the round trip, as DOS
  // counts seconds in twos.
  const std::uint16_t time = 13 << 11 | 30 << 5 | 10;            // 13:30:20
  EXPECT_EQ(_dos_setftime(handle, date, time), 0);
  std::uint16_t gotDate = 0, gotTime = 0;
  EXPECT_EQ(_dos_getftime(handle, &gotDate, &gotTime), 0);
  EXPECT_EQ(gotDate, date);
  EXPECT_EQ(gotTime, time);
  _dos_close(handle);
}

TEST(DosServices, ReadOnlyAttributeReachesTheWriteBits) {
  TestMachine machine;
  machine.Write("f.txt", "x");
  EXPECT_EQ(_dos_setfileattr("C:\\F.TXT", _A_RDONLY), 0);
  std::uint16_t attributes = 0;
  EXPECT_EQ(_dos_getfileattr("C:\\F.TXT", &attributes), 0);
  // Archive comes back although it was not set: an ordinary file reports it by itself.
  EXPECT_EQ(attributes, _A_RDONLY | _A_ARCH);
  // Shows that the attribute has force beyond being reported: opening for writing is refused until
  // it is cleared below.
  EXPECT_EQ(_lopen("C:\\F.TXT", OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(_dos_setfileattr("C:\\F.TXT", _A_NORMAL), 0);
  const HFILE file = _lopen("C:\\F.TXT", OF_WRITE);
  EXPECT_NE(file, HFILE_ERROR);
  _lclose(file);
}

TEST(DosServices, RenameRefusesAnExistingName) {
  TestMachine machine;
  machine.Write("a.txt", "a");
  machine.Write("b.txt", "b");
  EXPECT_EQ(crt::rename("C:\\A.TXT", "C:\\B.TXT"), -1);
  // The target's old content proves that the refused rename did not replace it.
  EXPECT_EQ(machine.Read("b.txt"), "b");
  // Works only if the refused rename left the source in place.
  EXPECT_EQ(crt::rename("C:\\A.TXT", "C:\\C.TXT"), 0);
  EXPECT_EQ(machine.Read("C.TXT"), "a");
}

TEST(DosServices, TextStreamsWriteCarriageReturns) {
  TestMachine machine;
  const std::uint32_t text = crt::fopen("C:\\LOG.TXT", "w");
  ASSERT_NE(text, 0u);
  EXPECT_EQ(crt::fputs("one\ntwo\n", text), 0);
  // The ten bytes are far below the 4096 that force a write, so they reach the file at this close
  // and can be read only after it.
  EXPECT_EQ(crt::fclose(text), 0);
  EXPECT_EQ(machine.Read("LOG.TXT"), "one\r\ntwo\r\n");
  // Append keeps the earlier lines, and 'b' switches off the translation, so "3\n" stays two
  // bytes.
  const std::uint32_t binary = crt::fopen("C:\\LOG.TXT", "ab");
  crt::fputs("3\n", binary);
  crt::fclose(binary);
  EXPECT_EQ(machine.Read("LOG.TXT"), "one\r\ntwo\r\n3\n");
  // A missing parent folder is not created on the way; opening fails with 0.
  EXPECT_EQ(crt::fopen("C:\\NO\\SUCH\\DIR.TXT", "w"), 0u);
}

TEST(DosServices, FoldersAreMadeAndRemoved) {
  TestMachine machine;
  EXPECT_EQ(crt::_mkdir("C:\\NEW"), 0);
  // A name already taken is a failure, not a silent success.
  EXPECT_EQ(crt::_mkdir("C:\\NEW"), -1);
  EXPECT_EQ(crt::_rmdir("C:\\NEW"), 0);
  EXPECT_FALSE(machine.Exists("NEW"));
}

TEST(SystemInfo, VersionAndFlagsFollowTheSystemKind) {
  struct Case {
    SystemKind kind;
    // The major version is in the low byte and the minor in the high one: 0x0A03 is 3.10 and
    // 0x5F03 is 3.95. NT gives the same word as Windows 3.1 here, so WF_WINNT has to tell them
    // apart.
    std::uint32_t versionLowWord;
    bool nt;
  };
  const Case cases[] = {{SystemKind::kWin31, 0x0A03, false}, {SystemKind::kWin95, 0x5F03, false},
                        {SystemKind::kWinNt, 0x0A03, true}};
  for (const Case& c : cases) {
    TestMachine machine(c.kind);
    EXPECT_EQ(GetVersion() & 0xFFFF, c.versionLowWord);
    EXPECT_EQ((GetWinFlags() & WF_WINNT) != 0, c.nt);
    EXPECT_NE(GetWinFlags() & WF_PMODE, 0u);
  }
}

TEST(SystemInfo, DrivesFoldersClockAndTemporaryNames) {
  TestMachine machine;
  machine.Profile().DriveOf('D') = host::Drive{machine.Root(), host::DriveType::kCdrom};
  // The second number is the step that the tick count check below relies on.
  machine.Profile().clock = host::VirtualClock{500, 100};
  machine.Apply();
  // Drives count from 0 for A:, so 2 is C:, and 3 in the answer means a fixed disk. B: does not
  // exist here and gives 0.
  EXPECT_EQ(GetDriveType(2), 3);
  EXPECT_EQ(GetDriveType(3), 4);  // a CD-ROM answers as a remote drive to 16-bit callers
  EXPECT_EQ(GetDriveType(25), 4);  // Z:, the host root
  EXPECT_EQ(GetDriveType(1), 0);

  char small[4];
  // When the buffer is too small the result is the size needed with the NUL, 10 + 1; when it fits,
  // the length without it, 10.
  EXPECT_EQ(GetWindowsDirectory(small), 11);  // "C:\WINDOWS" and its NUL do not fit
  char windows[260];
  EXPECT_EQ(GetWindowsDirectory(windows), 10);
  EXPECT_STREQ(windows, "C:\\WINDOWS");

  const std::uint32_t before = GetTickCount();
  EXPECT_EQ(GetTickCount(), before + 100);  // every call moves the virtual clock on

  char first[260], second[260];
  // A number of 0 asks for a fresh name and the file is made at once, which keeps the second call
  // from giving the same one.
  EXPECT_NE(GetTempFileName(0, "QAR", 0, first), 0);
  EXPECT_NE(GetTempFileName(0, "QAR", 0, second), 0);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::string(first).rfind("C:\\TEMP\\~QAR", 0), 0u) << first;
  // Skips the eight characters of "C:\TEMP\" to get the name on the host.
  EXPECT_TRUE(machine.Exists(std::string("TEMP/") + (first + 8)));
  // A number other than 0 is used as given, returned unchanged and written as four hex digits in
  // the name.
  EXPECT_EQ(GetTempFileName(0, "QAR", 0x1234, first), 0x1234);
  EXPECT_STREQ(first, "C:\\TEMP\\~QAR1234.TMP");
  // A drive letter alone is a suggestion: the temporary directory still wins; with 0x80 its root.
  EXPECT_EQ(GetTempFileName('C', "upd", 0x0042, first), 0x0042);
  EXPECT_STREQ(first, "C:\\TEMP\\~upd0042.TMP");
  EXPECT_EQ(GetTempFileName(static_cast<char>('C' | 0x80), "upd", 0x0042, first), 0x0042);
  EXPECT_STREQ(first, "C:\\~upd0042.TMP");

  char self[260];
  EXPECT_GT(GetModuleFileName(self), 0);
  EXPECT_EQ(self[0], 'Z');  // the test program lives outside C:
}

TEST(SystemInfo, PrivateDirectoriesAreFreshAndClosedToOthers) {
  TestMachine machine;
  char first[260], second[260];
  ASSERT_NE(MakePrivateTempDirectory("QAR", first), 0);
  ASSERT_NE(MakePrivateTempDirectory("QAR", second), 0);
  EXPECT_STRNE(first, second);
  // Drops the eight characters of "C:\TEMP\"; what remains must fill a DOS base name exactly,
  // three of prefix and five more.
  const std::string name = std::string(first).substr(8);
  EXPECT_EQ(name.size(), 8u);
  EXPECT_EQ(name.substr(0, 3), "QAR");
  const auto perms = std::filesystem::status(machine.Host("TEMP/" + name)).permissions();
  // Compares for equality, so a single right for the group or others would fail the test.
  EXPECT_EQ(perms, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace platform::kernel

#include "platform/kernel/host_permissions.h"

namespace platform::kernel {
namespace {

TEST(HostPermissions, TheNewVersionOfAProgramStaysExecutable) {
  tests::TestMachine machine;
  machine.Write("OLD.EXE", "old");
  machine.Write("NEW.EXE", "new");
  // 0750 has execute bits and differs between owner, group and others, so a partial copy would
  // show.
  std::filesystem::permissions(machine.Host("OLD.EXE"), std::filesystem::perms(0750));
  EXPECT_TRUE(CopyHostPermissions("C:\\OLD.EXE", "C:\\NEW.EXE"));
  EXPECT_EQ(std::filesystem::status(machine.Host("NEW.EXE")).permissions(), std::filesystem::perms(0750));
  // The target still exists, so the failure comes from the missing source.
  EXPECT_FALSE(CopyHostPermissions("C:\\MISSING.EXE", "C:\\NEW.EXE"));
}

}  // namespace
}  // namespace platform::kernel
