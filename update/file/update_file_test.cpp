// Tests of the update file reader: what makes a file not valid, the settings it keeps, and the
// record tables.
#include "update/file/update_file.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/paths/path_variables.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_update_file.h"
#include "update/file/file_rec.h"

namespace update {
namespace {

using tests::Bytes;
using tests::UpdateFileBuilder;

class Reader : public ::testing::Test {
 protected:
  // Writes the bytes as C:\UPD.BIN and opens them; the handle is closed by the fixture.
  fs::FileRef Open(const Bytes& bytes) {
    machine.Write("UPD.BIN", std::string(bytes.begin(), bytes.end()));
    // Closes the previous file before its record is reused, so a FileRef from an earlier Open is
    // dead after the next one.
    if (rec[0].file) CloseFileRecs(rec);
    EXPECT_EQ(OpenFileRecFile("C:\\UPD.BIN", rec, 0, kOpenReadShared), 0);
    return rec[0].file;
  }
  // Runs before the members are destroyed, so the handle is closed while the test machine still
  // exists.
  void TearDown() override { CloseFileRecs(rec); }

  tests::TestMachine machine;
  FileRec rec[1];
};

TEST_F(Reader, WhatMakesAFileNotValid) {
  const Bytes good = UpdateFileBuilder().Build();
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  Bytes b = good;
  b[0] = 't';  // "tDPUNRAQ": the comparison is byte by byte
  cases.push_back({"signature in another case", b});
  b = good;
  b[10] = 2;  // 4 and 2
  cases.push_back({"second format number", b});
  b = good;
  b[8] = 5;  // 5 and 1
  cases.push_back({"first format number", b});
  UpdateFileBuilder invalid;
  invalid.valid = 0;
  cases.push_back({"valid is 0", invalid.Build()});
  cases.push_back({"ends inside the settings", Bytes(good.begin(), good.end() - 1)});
  // The signature and format numbers are whole, but only two of the four bytes of the settings
  // offset at 12 remain.
  cases.push_back({"ends inside the first 16 bytes", Bytes(good.begin(), good.begin() + 14)});
  b = good;
  // Sets the low half of the offset to 0xFFFF, so it is at least 65,535, far beyond this small
  // file.
  b[12] = 0xFF;
  b[13] = 0xFF;
  cases.push_back({"settings offset past the end", b});
  UpdateFileBuilder longName;
  // One byte over the limit. The string itself is well formed and inside the file, so it is
  // KeepString that refuses it.
  longName.outputName = std::string(260, 'x');
  cases.push_back({"outputName of 260 bytes", longName.Build()});
  for (const Case& c : cases) {
    base::Error error;
    EXPECT_FALSE(ReadUpdateSettings(Open(c.bytes), &error)) << c.what;
    EXPECT_FALSE(error.message.empty()) << c.what;
  }
  EXPECT_TRUE(ReadUpdateSettings(Open(good)));
  EXPECT_EQ(fs::FileSeek(rec[0].file, 0, 1), 16);  // left at the header
}

TEST_F(Reader, KeptSettings) {
  UpdateFileBuilder b;
  b.outputName = std::string(259, 'n');  // the longest that fits
  b.promptText = "Pick the program";
  EXPECT_TRUE(ReadUpdateSettings(Open(b.Build())));
  // A reference to the shared settings, so the second reading below changes what it shows.
  const UpdateSettings& s = CurrentUpdateSettings();
  EXPECT_EQ(std::string(s.outputName.data()), std::string(259, 'n'));
  EXPECT_STREQ(s.promptText.data(), "Pick the program");
  EXPECT_STREQ(s.searchFolder.data(), "");
  EXPECT_EQ(s.outputNaming, 1);
  EXPECT_EQ(s.searchDisks, 1);

  shell::SetPathVariable("WinDir", "C:\\WINDOWS");
  // The literal puts two backslashes into the file after the variable; the expanded folder is
  // expected to have one.
  b.searchFolder = "%WinDir%\\\\SYSTEM";
  EXPECT_TRUE(ReadUpdateSettings(Open(b.Build())));
  EXPECT_STREQ(CurrentUpdateSettings().searchFolder.data(), "C:\\WINDOWS\\SYSTEM");
  // Keeps WinDir from reaching tests that run later in the same process.
  shell::ClearPathVariables();
}

TEST_F(Reader, HeaderAndTables) {
  UpdateFileBuilder b;
  b.olds.resize(4);
  for (int i = 0; i < 4; ++i) {
    b.olds[i].versionNumber = static_cast<std::int16_t>(i);
    b.olds[i].fileChecksum = 0x1000u + i;
    b.olds[i].extension = ".EXE";
  }
  b.news[0].fileName = "EDIT.EXE";
  b.patchStream = {1, 2, 3};
  Bytes bytes = b.Build();
  // File offset 24 is header offset 8. The bytes 4C 04 make 0x044C = 1,100, while four records
  // take 4 * 274 = 1,096, so 4 bytes are left over and must not become a fifth record.
  bytes[24] = 0x4C;  // oldRecordsLength 1,100: four records and a remainder
  bytes[25] = 0x04;
  const fs::FileRef file = Open(bytes);
  ASSERT_TRUE(ReadUpdateSettings(file));
  UpdateFileHeader header;
  base::Error error;
  ASSERT_TRUE(ReadUpdateFileHeader(file, header, &error)) << error.message;
  EXPECT_EQ(header.oldRecordsLength, 1100u);
  EXPECT_EQ(header.patchLength, 3u);
  EXPECT_EQ(header.WordAt(24), header.dfCheckSum);
  EXPECT_EQ(header.WordAt(32), header.oldForkTableLength);  // the fork information of new file 1
  // 56 is a multiple of 4, so only the range check can refuse it; the last word is at 48.
  EXPECT_FALSE(header.WordAt(56));
  std::vector<UpdateFileRecord> olds;
  ASSERT_TRUE(ReadOldRecords(file, header, olds));
  ASSERT_EQ(olds.size(), 4u);
  EXPECT_EQ(olds[3].fileChecksum, 0x1003u);
  EXPECT_EQ(olds[3].Extension(), ".EXE");
  std::vector<NewFileRecord> news;
  ASSERT_TRUE(ReadNewRecords(file, header, news));
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].FileName(), "EDIT.EXE");

  // Offsets or lengths past the end of the file.
  for (std::size_t field : {20u, 24u, 44u, 48u, 60u, 64u}) {
    Bytes damaged = b.Build();
    // Each field is a file offset, 16 more than the header's own: 20 and 24 are the old-version
    // table, 44 and 48 the old fork table, 60 and 64 the patch stream. Setting the highest byte
    // makes the value at least 0x7F000000, past the end whatever the other bytes hold.
    damaged[field + 3] = 0x7F;
    EXPECT_FALSE(ReadUpdateFileHeader(Open(damaged), header, &error)) << field;
  }
  const Bytes whole = b.Build();
  // The header takes bytes 16 to 67, so a file of 60 bytes holds only 44 of its 52.
  EXPECT_FALSE(ReadUpdateFileHeader(Open(Bytes(whole.begin(), whole.begin() + 60)), header));
}

TEST(FileRec, OpenFailureIsReportedAndClosingResetsHandles) {
  tests::TestMachine machine;
  machine.Write("A.BIN", "12345");
  FileRec recs[2];
  EXPECT_EQ(OpenFileRecFile("C:\\A.BIN", recs, 1, 0), 0);
  EXPECT_EQ(recs[1].length, 5);
  EXPECT_EQ(recs[1].path, "C:\\A.BIN");
  // Opening records the length yet leaves the file at its start, ready for reading.
  EXPECT_EQ(fs::FileSeek(recs[1].file, 0, 1), 0);
  // A failed open leaves 0 in its own slot, while slot 1 stays open until CloseFileRecs goes
  // through the array.
  EXPECT_EQ(OpenFileRecFile("C:\\MISSING.BIN", recs, 0, 0), -1);
  EXPECT_EQ(recs[0].file, 0);
  CloseFileRecs(recs);
  EXPECT_EQ(recs[1].file, 0);
}

}  // namespace
}  // namespace update
