/*
 * Runs the file operations against simulated machines and compares what they report with what then
 * lies on the host's disk. The system kind given to a machine decides which path the operations
 * take, so several tests repeat the same steps on both. Machine adds a staging folder, sets the
 * 32-bit services up from it and releases them at the end; tests that need no services, or a
 * special set-up, use TestMachine directly. Files are prepared with Write and checked with Read,
 * Exists and Host, which bypass the layer under test.
 */
#include "fs/file_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "fs/short_path_name.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/dosfs/short_name.h"
#include "platform/host/host_io.h"
#include "platform/kernel/dos_services.h"
#include "platform/kernel32/kernel32.h"
#include "tests/support/test_machine.h"

namespace fs {
namespace {

using platform::host::SystemKind;
using tests::TestMachine;

// A machine whose 32-bit services are set up from a staging folder, with or without the library.
enum class Companion { kAbsent, kPresent, kNotLoadable };

class Machine : public TestMachine {
 public:
  // The order matters: the folder and the library, if there is to be one, must be in place before
  // the services are set up from there.
  explicit Machine(SystemKind kind, Companion companion = Companion::kPresent) : TestMachine(kind) {
    std::filesystem::create_directories(Host("TEMP/QARSTAGE"));
    if (companion == Companion::kPresent) {
      std::filesystem::copy_file(UQARN_COMPANION_PATH, Host("TEMP/QARSTAGE/UQARN32.DLL"));
    } else if (companion == Companion::kNotLoadable) {
      // The right name with contents that cannot be loaded, so that a failed load is tested apart
      // from a missing file.
      Write("TEMP/QARSTAGE/UQARN32.DLL", "MZ this is a Windows library, not a shared object");
    }
    SetUp32BitServices("C:\\TEMP\\QARSTAGE");
  }
  // Runs before the base class is destroyed, so the services are released while the machine still
  // stands.
  ~Machine() { Release32BitServices(); }
};

TEST(ShortPathName, TheFixedRule) {
  struct Case {
    const char* path;
    const char* shortPath;
  };
  // In the first case the spaces go, each name is cut to eight characters and the extension to
  // three: "Read Me First.html" becomes "ReadMeFirst", then "ReadMeFi", with "htm" after it.
  const Case cases[] = {
      {"C:\\Program Files\\My Product\\Read Me First.html", "C:\\ProgramF\\MyProduc\\ReadMeFi.htm"},
      {"C:\\WINDOWS\\SYSTEM\\USER.EXE", "C:\\WINDOWS\\SYSTEM\\USER.EXE"},
      {"C:\\a+b,c;d=e[f]g\\x:y.txt", "C:\\abcdefg\\xy.txt"},
      {"C:\\ shortname", "C:\\shortnam"},       // the root's backslash stays, the space after it goes
      {"C:\\archive.tar.gz", "C:\\archive..gz"},  // the base "archive.tar" is cut to eight characters
      {"C:\\dir.with.dots\\file", "C:\\dir.with\\file"},
      {"C:\\PROGRAMS.OLD\\X.EXE", "C:\\PROGRAMS.OLD\\X.EXE"},      // a folder's 8.3 name stays whole,
      {"C:\\WORK\\DI~E0VDS.ABC\\UPDATE", "C:\\WORK\\DI~E0VDS.ABC\\UPDATE"},  // an alias too
  };
  for (const Case& c : cases) EXPECT_EQ(ReduceToShortPath(c.path), c.shortPath) << c.path;
}

TEST(ShortPathName, ABufferTooSmallIsLeftUntouchedButTheLengthIsGiven) {
  TestMachine machine(SystemKind::kWin31);
  const std::string path = "C:\\Program Files\\My Product\\Read Me First.html";
  char exact[33];  // the 33 characters of the short form, but no room for its NUL
  // The fill makes even a single written byte visible.
  std::memset(exact, 'x', sizeof exact);
  // The length comes back although nothing was written, which is how a caller learns the size to
  // provide.
  EXPECT_EQ(ShortPathName(path, exact), 33u);
  EXPECT_EQ(exact[0], 'x');
  char enough[34];
  EXPECT_EQ(ShortPathName(path, enough), 33u);
  EXPECT_STREQ(enough, "C:\\ProgramF\\MyProduc\\ReadMeFi.htm");
}

TEST(Use32BitServices, FollowsTheSystemKindAtEveryCall) {
  { TestMachine machine(SystemKind::kWin31); EXPECT_FALSE(Use32BitServices()); }
  { TestMachine machine(SystemKind::kWin95); EXPECT_TRUE(Use32BitServices()); }
  { TestMachine machine(SystemKind::kWinNt); EXPECT_TRUE(Use32BitServices()); }
}

// Every call gets the long path, although the disk holds only the short one, so each has to reduce
// it in the same way.
TEST(FileOps, OnTheSixteenBitPathLongPathsBecomeTheirShortForm) {
  Machine machine(SystemKind::kWin31);
  // The file exists on the host under the name that the rule makes of the long one.
  machine.Write("ProgramF/MyProduc/ReadMeFi.htm", "short");
  const std::string longPath = "C:\\Program Files\\My Product\\Read Me First.html";
  EXPECT_EQ(FileExists(longPath), 1);
  const FileRef file = FileOpen(longPath, 0);
  ASSERT_NE(file, kBadFileRef);
  char buffer[8] = {};
  // Eight bytes are asked for and the five of "short" come back: the end of the file gives a
  // smaller count, not a failure.
  EXPECT_EQ(FileRead(file, buffer, 8), 5);
  EXPECT_EQ(FileClose(file), 0);
  EXPECT_EQ(FileDelete(longPath), 1);
  EXPECT_FALSE(machine.Exists("ProgramF/MyProduc/ReadMeFi.htm"));
}

TEST(FileOps, OnTheThirtyTwoBitPathLongNamesStandAsTheyAre) {
  Machine machine(SystemKind::kWinNt);
  const std::string longPath = "C:\\Program Files\\My Product\\Read Me First.html";
  // The folders are made under their long names; reduced to the short rule, the path would lead
  // nowhere and the create would fail.
  std::filesystem::create_directories(machine.Host("Program Files/My Product"));
  const FileRef file = FileCreate(longPath, 0);
  ASSERT_NE(file, kBadFileRef);
  EXPECT_EQ(FileWrite(file, "long", 4), 4);
  // The write left the position at 4, so without this seek the read below would find nothing.
  EXPECT_EQ(FileSeek(file, 0, 0), 0);
  char buffer[8] = {};
  EXPECT_EQ(FileReadSmall(file, buffer, 8), 4);
  EXPECT_EQ(FileClose(file), 0);
  EXPECT_EQ(machine.Read("Program Files/My Product/Read Me First.html"), "long");
  // The handle is already closed, so a second close has to report failure.
  EXPECT_EQ(FileClose(file), -1);
  char shortPath[260];
  ShortPathName(longPath, shortPath);
  // These are the system's own aliases, not the fixed rule of the 16-bit path, which would give
  // "ProgramF" for the first folder.
  EXPECT_EQ(shortPath, "C:\\" + platform::dosfs::ShortNameOf("Program Files") + "\\" +
                           platform::dosfs::ShortNameOf("My Product") + "\\" +
                           platform::dosfs::ShortNameOf("Read Me First.html"));
}

TEST(FileOps, ExistsTellsFilesFromFolders) {
  for (auto kind : {SystemKind::kWin31, SystemKind::kWinNt}) {
    Machine machine(kind);
    machine.Write("DIR/FILE.TXT", "x");
    EXPECT_EQ(FileExists("C:\\DIR\\FILE.TXT"), 1);
    EXPECT_EQ(DirExists("C:\\DIR\\FILE.TXT"), 0);
    EXPECT_EQ(FileExists("C:\\DIR"), 0);
    EXPECT_EQ(DirExists("C:\\DIR"), 1);
    EXPECT_EQ(FileExists("C:\\NONE"), 0);
    EXPECT_EQ(DirExists("C:\\NONE"), 0);
    // The value is compared whole: the directory bit is set and no other.
    EXPECT_EQ(FileGetAttributes("C:\\DIR"), 0x10);
    // A missing path gives -1, which cannot be mistaken for attributes.
    EXPECT_EQ(FileGetAttributes("C:\\NONE"), -1);
  }
}

TEST(FileOps, MoveOverwritesAndAFailedCopyLeavesTheSource) {
  for (auto kind : {SystemKind::kWin31, SystemKind::kWinNt}) {
    Machine machine(kind);
    machine.Write("A.TXT", "new");
    machine.Write("B.TXT", "old");
    EXPECT_NE(FileMove("C:\\A.TXT", "C:\\B.TXT"), 0);
    EXPECT_EQ(machine.Read("B.TXT"), "new");
    EXPECT_FALSE(machine.Exists("A.TXT"));

    // The first move took A.TXT away, so it is written again for the one that has to fail.
    machine.Write("A.TXT", "again");
    // The folder NO does not exist, so the destination cannot be created and the source must not
    // be deleted.
    EXPECT_EQ(FileMove("C:\\A.TXT", "C:\\NO\\DIR.TXT"), 0);
    EXPECT_EQ(machine.Read("A.TXT"), "again");
  }
}

TEST(FileOps, SixteenBitTimesAreReportedAsFailuresAndNeedBothHalves) {
  Machine machine(SystemKind::kWin31);
  machine.Write("F.TXT", "x");
  std::uint16_t date = 0, time = 0;
  // The three FILETIME pointers are null, which also shows that they may be left out.
  EXPECT_EQ(FileGetTimes("C:\\F.TXT", nullptr, nullptr, nullptr, &date, &time), 0);
  EXPECT_NE(date, 0);  // filled all the same

  // A DOS date keeps the years since 1980 from bit 9, the month from bit 5 and the day below: 15
  // << 9 | 8 << 5 | 24 is 7960, 24 August 1995.
  const std::uint16_t newDate = (1995 - 1980) << 9 | 8 << 5 | 24;
  // A time of 0 makes the call leave the file alone, date included; the next read proves it.
  EXPECT_EQ(FileSetTimes("C:\\F.TXT", nullptr, nullptr, nullptr, newDate, 0), 0);
  std::uint16_t unchanged = 0;
  FileGetTimes("C:\\F.TXT", nullptr, nullptr, nullptr, &unchanged, nullptr);
  EXPECT_EQ(unchanged, date);
  // 12 << 11 is noon, as the hour starts at bit 11. The result is still 0 although the date is set
  // this time, so only reading it back shows the success.
  EXPECT_EQ(FileSetTimes("C:\\F.TXT", nullptr, nullptr, nullptr, newDate, 12 << 11), 0);
  FileGetTimes("C:\\F.TXT", nullptr, nullptr, nullptr, &unchanged, nullptr);
  EXPECT_EQ(unchanged, newDate);
}

TEST(FileOps, ThirtyTwoBitTimesRoundTrip) {
  Machine machine(SystemKind::kWinNt);
  machine.Write("F.TXT", "x");
  const FILETIME when = platform::kernel32::FileTimeOfUnix(800000000, 0);
  // Both DOS values are 0 and the call still succeeds, because the 32-bit path does not use them.
  EXPECT_NE(FileSetTimes("C:\\F.TXT", &when, &when, &when, 0, 0), 0);
  FILETIME got;
  // Only the last-write time is asked for; the other pointers may be null.
  EXPECT_NE(FileGetTimes("C:\\F.TXT", nullptr, nullptr, &got, nullptr, nullptr), 0);
  EXPECT_EQ(got.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(FileGetTimes("C:\\NONE.TXT", nullptr, nullptr, &got, nullptr, nullptr), 0);
}

TEST(FileOps, SixteenBitCopyOfAReadOnlySourceKeepsTheCopysOwnDate) {
  Machine machine(SystemKind::kWin31);
  machine.Write("SRC.TXT", "data");
  // 400 days back, far enough that a date kept from the source cannot be confused with the moment
  // of copying.
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(machine.Host("SRC.TXT"), past);
  // With only the read permission left, the source can be copied but not opened for reading and
  // writing, which the date step needs.
  std::filesystem::permissions(machine.Host("SRC.TXT"), std::filesystem::perms::owner_read);
  EXPECT_NE(FileCopy("C:\\SRC.TXT", "C:\\DST.TXT"), 0);
  EXPECT_EQ(machine.Read("DST.TXT"), "data");
  EXPECT_EQ(FileGetAttributes("C:\\DST.TXT") & 0x01, 0x01);  // read-only like its source
  // The attribute was carried over but the date was not.
  EXPECT_NE(std::filesystem::last_write_time(machine.Host("DST.TXT")), past);

  // A writable source gives its date to the copy.
  machine.Write("SRC2.TXT", "data");
  std::filesystem::last_write_time(machine.Host("SRC2.TXT"), past);
  EXPECT_NE(FileCopy("C:\\SRC2.TXT", "C:\\DST2.TXT"), 0);
  const auto copied = std::filesystem::last_write_time(machine.Host("DST2.TXT"));
  // The copy's time went through a DOS time, so it may be up to two seconds off and is not
  // compared for equality.
  EXPECT_LT(std::chrono::abs(copied - past), std::chrono::seconds(2));  // DOS times count two seconds
}

TEST(FileOps, TheCompanionLibraryPresentAbsentOrNotLoadable) {
  struct Case {
    Companion companion;
    bool present;
  };
  // An absent library and one that cannot be loaded must behave alike in everything that follows.
  for (const Case c : {Case{Companion::kPresent, true}, Case{Companion::kAbsent, false},
                       Case{Companion::kNotLoadable, false}}) {
    Machine machine(SystemKind::kWinNt, c.companion);
    EXPECT_EQ(Services32().companion.Present(), c.present);
    machine.Write("OLD.TXT", "x");
    // Renaming on the 32-bit path needs the library; without it the rename fails.
    EXPECT_EQ(FileRename("C:\\OLD.TXT", "C:\\New Name.txt"), c.present ? 1 : 0);
    EXPECT_EQ(machine.Exists("New Name.txt"), c.present);
    // Streams fall back to the runtime's own, so the log is written either way, in text mode.
    const std::uint32_t stream = StreamOpen("C:\\Update Log.txt", "w");
    // Checked as fatal, since the stream calls below need a real reference.
    ASSERT_NE(stream, 0u);
    StreamPuts("line\n", stream);
    StreamClose(stream);
    // The "\r\n" shows text mode at work, both through the library and through the fallback.
    EXPECT_EQ(machine.Read("Update Log.txt"), "line\r\n");
  }
}

TEST(FileOps, TheCompanionsRenameRefusesAnExistingNameAndSeesInjectedFaults) {
  Machine machine(SystemKind::kWinNt);
  machine.Write("A.TXT", "a");
  machine.Write("B.TXT", "b");
  // A rename differs from a move here: the existing B.TXT makes it fail and keeps its contents.
  EXPECT_EQ(FileRename("C:\\A.TXT", "C:\\B.TXT"), 0);
  EXPECT_EQ(machine.Read("B.TXT"), "b");
  // Makes the next host rename fail once. The first attempt below meets the fault, and the second
  // succeeds with the same arguments, which also shows that A.TXT survived.
  platform::host::FailNthCall(platform::host::FileOp::kRename, 1);
  EXPECT_EQ(FileRename("C:\\A.TXT", "C:\\C.TXT"), 0);
  EXPECT_EQ(FileRename("C:\\A.TXT", "C:\\C.TXT"), 1);
}

TEST(FileOps, WithoutThirtyTwoBitServicesRenameUsesTheRuntimesOwn) {
  // The library is in the staging folder here too, by default, but this system kind keeps the
  // rename away from it.
  Machine machine(SystemKind::kWin31);
  machine.Write("A.TXT", "a");
  EXPECT_EQ(FileRename("C:\\A.TXT", "C:\\B.TXT"), 1);
  EXPECT_EQ(machine.Read("B.TXT"), "a");
}

TEST(FileOps, AMissingKernel32FunctionSendsItsOperationDownTheSixteenBitPath) {
  TestMachine machine(SystemKind::kWinNt);
  // The function is hidden only while the services are set up. It is visible again when FileOpen
  // runs, yet the open still goes the 16-bit way, so the slot must have been filled, or left
  // empty, at set-up.
  platform::kernel32::SetHiddenFunctions({"_lopen"});
  SetUp32BitServices("C:\\TEMP");
  platform::kernel32::SetHiddenFunctions({});
  machine.Write("Long Name Here.txt", "x");
  // The 16-bit open sees the short form of the rule, which is not on the disk.
  EXPECT_EQ(FileOpen("C:\\Long Name Here.txt", 0), kBadFileRef);
  EXPECT_EQ(FileExists("C:\\Long Name Here.txt"), 1);  // FindFirstFileA is there
  // TestMachine does not release the services itself, so a test that sets them up by hand has to.
  Release32BitServices();
}

TEST(FileOps, TheSameFileIsFoundByAnySpellingOnEitherPath) {
  for (const SystemKind kind : {SystemKind::kWin31, SystemKind::kWinNt}) {
    // The library is left out on purpose: finding a file's host path and comparing two files do
    // not need it.
    Machine machine(kind, Companion::kAbsent);
    machine.Write("README.TXT", "x");
    machine.Write("Other Notes.txt", "y");
    const bool longNames = kind == SystemKind::kWinNt;
    SCOPED_TRACE(longNames ? "32-bit path" : "16-bit path");
    // A "." component and a different case must not matter on either path.
    EXPECT_EQ(HostFileOf("c:\\.\\readme.txt"), machine.Host("README.TXT"));
    EXPECT_FALSE(HostFileOf("C:\\MISSING.TXT").has_value());
    EXPECT_TRUE(IsSameFile("C:\\README.TXT", "c:\\readme.txt"));
    // One missing side is enough for the answer to be no.
    EXPECT_FALSE(IsSameFile("C:\\README.TXT", "C:\\MISSING.TXT"));
    // A long name reaches its file only where the operations take long names: the 16-bit path
    // reduces it by the short-name rule first.
    EXPECT_EQ(IsSameFile("C:\\Other Notes.txt", "C:\\" + platform::dosfs::ShortNameOf("Other Notes.txt")), longNames);
    // False on both paths, though for different reasons: with long names these are two separate
    // files, and without them the second is not reached at all.
    EXPECT_FALSE(IsSameFile("C:\\README.TXT", "C:\\Other Notes.txt"));
  }
}

TEST(FileOps, RecognisesPortableExecutables) {
  TestMachine machine;
  // 0x90 bytes, just enough to hold an offset at 60 and a signature at 0x80.
  std::string pe(0x90, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  // The lowest byte of the offset comes first, so this alone makes it 0x80, where the two letters
  // are put.
  pe[60] = static_cast<char>(0x80);
  pe[0x80] = 'P';
  pe[0x81] = 'E';
  machine.Write("APP.EXE", pe);
  std::string ne = pe;
  // One changed letter, with the offset still good, so only the signature can decide.
  ne[0x80] = 'N';
  machine.Write("OLD.EXE", ne);
  std::string bad = pe;
  bad[60] = static_cast<char>(0xFF);
  // The offset becomes 0x7F0000FF. It is still positive as a signed number, so it passes the sign
  // test and has to be turned down by the seek or the read.
  bad[63] = static_cast<char>(0x7F);  // points far past the end
  machine.Write("BAD.EXE", bad);
  EXPECT_TRUE(IsPeImage("C:\\APP.EXE"));
  EXPECT_FALSE(IsPeImage("C:\\OLD.EXE"));
  EXPECT_FALSE(IsPeImage("C:\\BAD.EXE"));
  EXPECT_FALSE(IsPeImage("C:\\NONE.EXE"));
}

TEST(FileOps, AHandleCutToSixteenBitsAndWidenedStillWorks) {
  Machine machine(SystemKind::kWinNt);
  machine.Write("F.TXT", "abc");
  const FileRef file = FileOpen("C:\\F.TXT", 0);
  ASSERT_NE(file, kBadFileRef);
  // The trip that a handle makes through a 16-bit field: its low half is stored, then widened with
  // its sign.
  const FileRef widened = WidenHandle(LowHandle(file));
  char buffer[4] = {};
  EXPECT_EQ(FileRead(widened, buffer, 3), 3);
  EXPECT_EQ(FileClose(widened), 0);
  // Failure survives the same trip: -1 is cut to 16 set bits, and widening with the sign makes it
  // -1 again.
  EXPECT_EQ(WidenHandle(LowHandle(kBadFileRef)), kBadFileRef);
}

}  // namespace
}  // namespace fs
