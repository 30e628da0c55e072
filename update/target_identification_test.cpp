// The quick test, the full test and their checksums, on update files written field by field.
#include "update/target_identification.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "fs/file_version.h"
#include "platform/display/script_display.h"
#include "platform/host/host_io.h"
#include "platform/user/display_backend.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_update_file.h"

namespace update {
namespace {

using tests::Bytes;
using tests::NewFile;
using tests::OldVersion;
using tests::UpdateFileBuilder;
using platform::host::FileOp;

// A real DLL with a version resource, which the pattern files cannot offer. The version test needs
// it installed on the build machine.
constexpr const char* kZlibDll = "/usr/x86_64-w64-mingw32/lib/zlib1.dll";

// The expected values come from zlib, independently of the checksum code under test. For an empty
// string the result is 0.
std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  // The first term alone repeats every 256 bytes; the second breaks that. Byte 0 is 0 and byte 256
  // is 1, byte 2,048 is 8, so a block read twice or out of place changes the checksum.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Gives each test its own simulated machine, one update file slot and, on request, a scripted
// display. Tests write files under names relative to the machine and open them through C: paths.
class Identification : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closes an update file that a successful InitUpdateFile left open, also when an assertion
    // ended the test early.
    CloseFileRecs(recs);
    platform::user::InstallDisplay(nullptr);
  }

  // The message boxes the test expects, in order; checked by Shown().
  platform::display::ScriptDisplay& Expect(std::string_view script) {
    auto parsed = platform::display::ParseUiScript(script, "test");
    EXPECT_TRUE(parsed.script) << parsed.error;
    // InstallDisplay takes ownership; display_ is only a borrowed pointer for Shown(), and each
    // new call here redirects it to the latest display.
    auto display = std::make_unique<platform::display::ScriptDisplay>(std::move(*parsed.script));
    display_ = display.get();
    platform::user::InstallDisplay(std::move(display));
    return *display_;
  }
  std::string Shown() { return display_ ? display_->Finish() : ""; }

  void WriteUpdate(const UpdateFileBuilder& builder) {
    const Bytes bytes = builder.Build();
    machine.Write("UPD/APP.UPD", std::string(bytes.begin(), bytes.end()));
  }

  tests::TestMachine machine;
  FileRec recs[1];
  platform::display::ScriptDisplay* display_ = nullptr;
};

TEST_F(Identification, ChecksumsOfTheHeadAndOfTheWholeFile) {
  // The sizes lie around the limits: 1,024 is the end of the head, 2,048 fills exactly one block
  // of the whole-file read, and 5,000 needs three blocks, the last one short.
  for (const std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 5000u}) {
    const std::string bytes = Pattern(size);
    machine.Write("F.BIN", bytes);
    // Starts as false, so the check below proves that the function itself sets it.
    bool complete = false;
    EXPECT_EQ(ComputeHeadChecksum("C:\\F.BIN"), Crc(bytes.substr(0, 1024))) << size;
    EXPECT_EQ(ComputeFileChecksum("C:\\F.BIN", &complete), Crc(bytes)) << size;
    EXPECT_TRUE(complete);
  }
  bool complete = false;
  EXPECT_EQ(ComputeHeadChecksum("C:\\MISSING.BIN"), 0u);
  EXPECT_EQ(ComputeFileChecksum("C:\\MISSING.BIN", &complete), 0u);
}

TEST_F(Identification, AFailedReadEndsTheWholeFileChecksumAndNoRecordMatchesIt) {
  const std::string bytes = Pattern(5000);
  machine.Write("APP/OLD.BIN", bytes);
  platform::host::FailNthCall(FileOp::kRead, 2);  // the second block of 2,048 bytes
  bool complete = true;
  EXPECT_EQ(ComputeFileChecksum("C:\\APP\\OLD.BIN", &complete), Crc(bytes.substr(0, 2048)));
  EXPECT_FALSE(complete);

  // A record that holds exactly the partial checksum is still not matched, whichever read fails.
  UpdateFileBuilder builder;
  // The record fits the target in everything but the whole-file checksum, which is that of the
  // first 2,048 bytes. It would match only if a partial sum were taken for a full one.
  builder.olds = {OldVersion{0, 0, Crc(bytes.substr(0, 1024)), Crc(bytes.substr(0, 2048)), ".bin", 0}};
  WriteUpdate(builder);
  UpdateFileHeader header;
  UpdateFileRecord oldRecord;
  NewFileRecord newRecord;
  platform::host::ClearFaults();
  // A run without faults, needed for the number of reads. It fails as well, since the true
  // checksum covers all 5,000 bytes.
  ASSERT_EQ(InitUpdateFile("C:\\APP\\OLD.BIN", "C:\\UPD\\APP.UPD", recs, header, oldRecord, newRecord), -1);
  const int reads = platform::host::CallCount(FileOp::kRead);
  Expect("");  // the boxes of the failures are not the point here
  // Each read of that run is made to fail in turn, those of the update file as well as those of
  // the target, and none may lead to a match.
  for (int n = 1; n <= reads; ++n) {
    platform::host::ClearFaults();
    platform::host::FailNthCall(FileOp::kRead, n);
    EXPECT_EQ(InitUpdateFile("C:\\APP\\OLD.BIN", "C:\\UPD\\APP.UPD", recs, header, oldRecord, newRecord), -1) << n;
    EXPECT_EQ(recs[0].file, 0);  // closed on failure
  }
}

TEST_F(Identification, TheQuickTestOpensNothingForAnUnknownExtension) {
  machine.Write("APP/EDIT.EXE", Pattern(3000));
  const std::uint32_t head = Crc(Pattern(3000).substr(0, 1024));
  const UpdateFileRecord exe = [&] {
    UpdateFileRecord r;
    r.headChecksum = head;
    std::copy_n(".EXE", 4, r.extension.begin());
    return r;
  }();
  UpdateFileRecord dll = exe;
  // Cleared before the new extension is copied in, because copy_n writes four characters and no
  // NUL.
  std::fill(dll.extension.begin(), dll.extension.end(), '\0');
  std::copy_n(".dll", 4, dll.extension.begin());
  dll.headChecksum = 0x12345678;

  // Resets the call counts, so that the number of opens below belongs to this one IsCandidate
  // call.
  platform::host::ClearFaults();
  EXPECT_FALSE(IsCandidate("C:\\APP\\EDIT.EXE", std::span(&dll, 1)));
  EXPECT_EQ(platform::host::CallCount(FileOp::kOpen), 0) << "the extension test comes first";

  EXPECT_TRUE(IsCandidate("C:\\APP\\edit.exe", std::span(&exe, 1)));  // letter case does not matter
  // The record with the extension need not be the one whose checksum matches.
  UpdateFileRecord both[2] = {dll, exe};
  std::fill(both[1].extension.begin(), both[1].extension.end(), '\0');
  std::copy_n(".txt", 4, both[1].extension.begin());
  EXPECT_FALSE(IsCandidate("C:\\APP\\EDIT.EXE", both));  // no record has ".EXE" any more
  // Now the first record has the extension but a wrong head checksum, and the second the right
  // checksum but ".txt". Together they pass, because the two conditions are checked in separate
  // passes over the records.
  both[0].extension = exe.extension;
  EXPECT_TRUE(IsCandidate("C:\\APP\\EDIT.EXE", both));
}

TEST_F(Identification, AFileWithAVersionResourceMustHaveTheRecordsVersion) {
  std::filesystem::create_directories(machine.Host("APP"));
  std::filesystem::copy_file(kZlibDll, machine.Host("APP/ZLIB1.DLL"));
  const std::string bytes = machine.Read("APP/ZLIB1.DLL");
  std::uint32_t high = 0, low = 0;
  ASSERT_NE(fs::FileGetVersion("C:\\APP\\ZLIB1.DLL", &high, &low), 0);
  // The high word is the major number and the low word the minor one, so 1.2 is 0x00010002.
  EXPECT_EQ(high, (1u << 16) | 2u);  // 1.2.x.x
  UpdateFileRecord record;
  std::copy_n(".dll", 4, record.extension.begin());
  record.headChecksum = Crc(bytes.substr(0, 1024));
  record.versionMS = high;
  record.versionLS = low;
  EXPECT_TRUE(IsCandidate("C:\\APP\\ZLIB1.DLL", std::span(&record, 1)));
  // Flipping the lowest bit changes the version alone; extension and head checksum still fit, so
  // the refusal can only come from the version.
  record.versionLS ^= 1;
  EXPECT_FALSE(IsCandidate("C:\\APP\\ZLIB1.DLL", std::span(&record, 1)));
  // A file without a version resource is judged by its head checksum alone.
  machine.Write("APP/PLAIN.DLL", bytes.substr(600, 2000));
  record.headChecksum = Crc(bytes.substr(600, 1024));
  EXPECT_TRUE(IsCandidate("C:\\APP\\PLAIN.DLL", std::span(&record, 1)));
}

TEST_F(Identification, TheFullTestSelectsOneRecordAndItsNewFile) {
  const std::string target = Pattern(4000);
  machine.Write("APP/OLD.BIN", target);
  const OldVersion match{0, 0, Crc(target.substr(0, 1024)), Crc(target), ".bin", 0};
  // Shares the version and extension of the match, so only the checksums can tell the two apart.
  const OldVersion other{0, 0, 1, 2, ".bin", 1};
  struct Case {
    const char* what;
    std::vector<OldVersion> olds;
    std::vector<NewFile> news;
    int result;
    std::string message;  // the DebugStr box, if any
    std::int16_t newIndex;
  };
  const auto with = [](OldVersion o, std::int16_t number) {
    o.versionNumber = number;
    return o;
  };
  // The versionNumber is not itself the index: 9 leads to newIndex 1, 7 to 0, and 16 to neither.
  // In the case of 7 the new files stand in reverse order, which shows that they are found by
  // their newIndex and not by position.
  const Case cases[] = {
      {"one match", {other, match}, {NewFile{"NEW.BIN", 0}}, 0, "", 0},
      {"no match", {other}, {NewFile{}}, -1, "No matching files found!", 0},
      {"two identical records", {match, with(match, 1)}, {NewFile{}}, -1,
       "InitUpdateFile(): oops, there's more than one matching file!", 0},
      {"versionNumber 9 selects newIndex 1", {with(match, 9)}, {NewFile{"A", 0}, NewFile{"B", 1}}, 0, "", 1},
      {"versionNumber 7 selects newIndex 0", {with(match, 7)}, {NewFile{"B", 1}, NewFile{"A", 0}}, 0, "", 0},
      {"no new record has the key", {with(match, 16)}, {NewFile{"A", 0}, NewFile{"B", 1}}, -1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateFileBuilder builder;
    builder.olds = c.olds;
    builder.news = c.news;
    WriteUpdate(builder);
    // An empty script expects no box. That holds for the successes and also for the missing new
    // record, which fails without a message.
    Expect(c.message.empty() ? "" : "message caption=DebugStr text=\"" + c.message + "\" -> ok\n");
    UpdateFileHeader header;
    UpdateFileRecord oldRecord;
    NewFileRecord newRecord;
    EXPECT_EQ(InitUpdateFile("C:\\APP\\OLD.BIN", "C:\\UPD\\APP.UPD", recs, header, oldRecord, newRecord), c.result);
    EXPECT_EQ(Shown(), "");
    if (c.result == 0) {
      EXPECT_NE(recs[0].file, 0) << "the update file stays open";
      EXPECT_EQ(oldRecord.fileChecksum, Crc(target));
      EXPECT_EQ(newRecord.newIndex, c.newIndex);
    } else {
      EXPECT_EQ(recs[0].file, 0);
    }
    // The slot is shared by all cases, so a file left open by a success must be closed before the
    // next one.
    CloseFileRecs(recs);
  }
}

}  // namespace
}  // namespace update
