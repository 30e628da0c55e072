// Tests of the patch engine on hand-made update files: every kind of block, the fork lists, the
// selection rules, the window of the difference decoder, and the statuses of its failures.
#include "patch/patch_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fs/check_sum.h"
#include "inflate/decompress_dispatch.h"
#include "tests/support/test_stream_writer.h"
#include "inflate/zlib_oracle/zlib_oracle.h"
#include "patch/qarn_read.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_update_file.h"
#include "ui/assertion_box.h"
#include "update/file/file_rec.h"

namespace patch {
namespace {

using namespace tests;

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

std::uint32_t Crc(const Bytes& b) { return fs::Crc32(b); }

// A stream of stored blocks holding `data`.
Bytes Stored(const Bytes& data) {
  tests::StreamWriter w;
  w.StoredBlock(true, data);
  return w.Units();
}

// Message boxes shown while it is installed, each answered with `answer`.
class RecordingDisplay : public platform::user::DisplayBackend {
 public:
  explicit RecordingDisplay(std::vector<std::string>& log) : log_(log) {}
  std::string_view Name() const override { return "recording"; }
  int ShowMessageBox(const platform::user::MessageBoxRequest& request) override {
    log_.push_back(std::string(request.caption) + ": " + std::string(request.text));
    return platform::user::IDOK;
  }

 private:
  std::vector<std::string>& log_;
};

// One machine with the old file, the update file and an output file; the engine started.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::user::InstallDisplay(std::make_unique<RecordingDisplay>(boxes));
    TheAssertionBox() = ui::ShowAssertionBox;  // the runtime's box, as the update procedure gives it
    inflate::DecompressRequest start;
    start.opCode = inflate::kDecompressStart;
    start.startFlags = 2;
    ASSERT_EQ(inflate::DecompressDispatch(&start), 0);
    PatchRequest r;
    r.opCode = kPatchStart;
    ASSERT_EQ(PatchDispatch(&r), 0);
  }
  void TearDown() override {
    PatchRequest r;
    r.opCode = kPatchShutDown;
    PatchDispatch(&r);
    inflate::DecompressRequest clean;
    clean.opCode = inflate::kDecompressCleanUp;
    inflate::DecompressDispatch(&clean);
    platform::user::InstallDisplay(std::move(previous_));
    TheAssertionBox() = nullptr;
  }

  // Rebuilds with the update file and the old file; the output lands in `output`.
  std::int16_t Run(const UpdateFileBuilder& builder, const Bytes& old, std::int16_t versionNumber = 0,
                   std::int16_t newIndex = 0, PatchProgressProc progress = nullptr) {
    const Bytes file = builder.Build();
    machine.Write("UPD.BIN", std::string(file.begin(), file.end()));
    machine.Write("OLD.BIN", std::string(old.begin(), old.end()));
    machine.Write("OUT.BIN", "");
    update::FileRec recs[3];
    EXPECT_EQ(update::OpenFileRecFile("C:\\UPD.BIN", recs, 0, 0x40), 0);
    EXPECT_EQ(update::OpenFileRecFile("C:\\OLD.BIN", recs, 1, 0), 0);
    EXPECT_EQ(update::OpenFileRecFile("C:\\OUT.BIN", recs, 2, 2), 0);
    update::UpdateFileHeader header;
    EXPECT_TRUE(update::ReadUpdateFileHeader(recs[0].file, header));
    update::UpdateFileRecord oldRecord;
    oldRecord.versionNumber = versionNumber;
    update::NewFileRecord newRecord;
    newRecord.newIndex = newIndex;
    PatchRequest r;
    r.opCode = kPatchReset;
    r.startFlags = 2;
    PatchDispatch(&r);
    r.opCode = kPatchRebuild;
    r.startFlags = 0;
    r.outputFile = recs[2].file;
    r.progressProc = progress;
    r.header = &header;
    r.oldFile = &recs[1];
    r.updateFile = &recs[0];
    r.oldRecord = &oldRecord;
    r.newRecord = &newRecord;
    const std::int16_t status = PatchDispatch(&r);
    updateFilePositionAfter = fs::FileSeek(recs[0].file, 0, 1);
    update::CloseFileRecs(recs);
    const std::string out = machine.Read("OUT.BIN");
    output.assign(out.begin(), out.end());
    return status;
  }

  // An update file for one data fork rebuilt by `stream`.
  static UpdateFileBuilder OneFork(const Bytes& target, const Bytes& stream, std::uint32_t forkFlags = 1) {
    UpdateFileBuilder b;
    b.olds = {OldVersion{}};
    b.dfLength = static_cast<std::uint32_t>(target.size());
    b.dfCheckSum = Crc(target);
    b.oldForkTable = OldForkTable({{kDf, {{0, 1, 0}}}});
    b.newForkTable = NewForkTable({{kDf, {{0, forkFlags, Crc(target), 0, static_cast<std::uint32_t>(target.size())}}}});
    b.patchStream = stream;
    return b;
  }

  tests::TestMachine machine;
  std::vector<std::string> boxes;
  Bytes output;
  std::int32_t updateFilePositionAfter = 0;

 private:
  std::unique_ptr<platform::user::DisplayBackend> previous_;
};

TEST_F(Engine, DispatchServesOnlyItsFourOperations) {
  for (std::uint32_t op : {0u, 2u, 3u, 5u, 8u, 65540u, 0x10001u}) {
    PatchRequest r;
    r.opCode = op;
    EXPECT_EQ(PatchDispatch(&r), -1) << op;
  }
  EXPECT_TRUE(ThePatchEngine().Started());
  PatchRequest r;
  r.opCode = kPatchShutDown;
  EXPECT_EQ(PatchDispatch(&r), 0);
  EXPECT_EQ(PatchDispatch(&r), 0);  // twice, and without a start: nothing to release
  EXPECT_FALSE(ThePatchEngine().Started());
  r.opCode = kPatchReset;
  EXPECT_EQ(PatchDispatch(&r), 0);
  r.opCode = kPatchStart;
  r.startFlags = 0x12345678;  // start does not look at it
  EXPECT_EQ(PatchDispatch(&r), 0);
  EXPECT_TRUE(ThePatchEngine().Started());
}

TEST_F(Engine, TheTypicalUpdateFileRebuildsItsSequentialBlock) {
  // One data fork, four old versions whose contents the table gives masks 8, 4, 1 and 2.
  Bytes target;
  for (int i = 0; target.size() < 100000; ++i) {
    const std::string line = "line " + std::to_string(i * 7919 % 1000) + " of the new version\n";
    target.insert(target.end(), line.begin(), line.end());
  }
  const auto raw = zlib_oracle::RawDeflate(target, 9);
  const auto body = zlib_oracle::ToUnitStream(raw);
  ASSERT_TRUE(body);
  UpdateFileBuilder b = OneFork(target, {});
  b.olds.resize(4);
  b.oldForkTable = OldForkTable({{kDf, {{0, 8, 11}, {0, 4, 22}, {0, 1, 33}, {0, 2, 44}}}});
  EXPECT_EQ(b.oldForkTable.size(), 48u);
  EXPECT_EQ(b.newForkTable.size(), 26u);
  SequentialBlock(b.patchStream, 0x01, *body);
  EXPECT_EQ(b.patchStream.size(), 5 + body->size());
  for (std::int16_t version = 0; version < 4; ++version) {
    EXPECT_EQ(Run(b, RandomBytes(5000, 9), version), 0) << version;
    EXPECT_EQ(output, target);
    // The old fork's flags are those of the table entry that carries the old version's bit.
    const std::uint32_t expected[] = {1, 2, 4, 8};
    ASSERT_EQ(ThePatchEngine().oldForks->size(), 1u);
    EXPECT_EQ((*ThePatchEngine().oldForks)[0].flags, expected[version]);
  }
  // The decompression engine stopped reading exactly at the end of the body.
  EXPECT_EQ(updateFilePositionAfter, static_cast<std::int32_t>(68 + 4 * 274 + 550 + 48 + 26 + b.patchStream.size()));
}

TEST_F(Engine, KeyedAndSequentialBlocksFillTheirForks) {
  const Bytes a = RandomBytes(3000, 2), c = RandomBytes(70000, 3);
  Bytes target = a;
  target.insert(target.end(), c.begin(), c.end());
  UpdateFileBuilder b;
  b.olds = {OldVersion{}};
  b.dfCheckSum = Crc(target);
  // Fork 7 (offset 0) and fork 9 (after it), listed in the other order: the list is sorted by id.
  b.newForkTable = NewForkTable({{kDf, {{9, 1, 2, 3000, 70000}, {7, 1, 1, 0, 3000}}}});
  KeyedBlock(b.patchStream, 0x11, kDf, 9, Stored(c));  // keyed: finds fork 9 from the first entry on
  SequentialBlock(b.patchStream, 0x02, Stored(RandomBytes(10, 4)));  // for new version 1 only: skipped
  EXPECT_EQ(Run(b, {}), -1);  // fork 7 was never written: the checksum fails
  EXPECT_EQ(boxes.back(), "DebugStr: tCheckSum != (tForkInfoPtr->dfCheckSum)");

  // Fork 9 first, then the sequential block finds fork 7 (before the resume entry, but unwritten
  // entries are searched for from the resume entry on, so it is not found): no target.
  b.patchStream.clear();
  KeyedBlock(b.patchStream, 0x11, kDf, 9, Stored(c));
  SequentialBlock(b.patchStream, 0x01, Stored(a));
  EXPECT_EQ(Run(b, {}), -1);
  EXPECT_NE(ThePatchEngine().failure().find("no new fork"), std::string::npos);

  // Written out of order, the output is proven from the checksums of its two stretches.
  b.newForkTable = NewForkTable({{kDf, {{9, 1, 2, 0, 3000}, {7, 1, 1, 3000, 70000}}}});
  target.assign(c.begin(), c.end());
  target.insert(target.begin(), a.begin(), a.end());
  b.patchStream.clear();
  SequentialBlock(b.patchStream, 0x01, Stored(c));  // fork 7 at 3,000
  SequentialBlock(b.patchStream, 0x01, Stored(a));  // fork 9 at 0
  b.dfCheckSum = Crc(target);
  EXPECT_EQ(Run(b, {}), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, target);

  b.newForkTable = NewForkTable({{kDf, {{9, 1, 2, 3000, 70000}, {7, 1, 1, 0, 3000}}}});
  target = a;
  target.insert(target.end(), c.begin(), c.end());
  b.dfCheckSum = Crc(target);
  b.patchStream.clear();
  SequentialBlock(b.patchStream, 0x01, Stored(a));  // the first unwritten fork: 7
  SequentialBlock(b.patchStream, 0x81, Stored(c));  // 0x81 widens to bits 7-31 and bit 0: taken
  EXPECT_EQ(Run(b, {}), 0);
  EXPECT_EQ(output, target);

  b.patchStream.clear();
  SequentialBlock(b.patchStream, 0x01, Stored(c));
  KeyedBlock(b.patchStream, 0x11, kDf, 7, Stored(a));  // fork 7 lies before the resume entry
  EXPECT_EQ(Run(b, {}), -8);  // the sequential block found fork 7 first, and 70,000 is not 3,000
}

TEST_F(Engine, CompressedBlockStatuses) {
  const Bytes target = RandomBytes(1000, 5);
  Bytes stream;
  SequentialBlock(stream, 0x01, Stored(RandomBytes(999, 6)));
  EXPECT_EQ(Run(OneFork(target, stream), {}), -8);
  EXPECT_EQ(Run(OneFork(target, stream, 0x09), {}), -1);  // bit 3: any size goes, the checksum fails
  stream.clear();
  SequentialBlock(stream, 0x01, Stored(target));
  EXPECT_EQ(Run(OneFork(target, stream, 0x09), {}), 0);
  stream.clear();
  SequentialBlock(stream, 0x01, {0x00, 0x03});  // block type 1: the decompression engine's -9
  EXPECT_EQ(Run(OneFork(target, stream), {}), -9);
  stream.clear();
  SequentialBlock(stream, 0x01, Stored(target));
  SequentialBlock(stream, 0x01, Stored(target));  // no unwritten fork is left for it
  EXPECT_EQ(Run(OneFork(target, stream), {}), -1);
  EXPECT_NE(ThePatchEngine().failure().find("no new fork"), std::string::npos);
}

TEST_F(Engine, TheProofCoversWhatTheOutputHeldBefore) {
  // The output is proven whole: bytes it held before the run, past the new data, fail the test.
  const Bytes target = RandomBytes(1000, 21);
  Bytes stream;
  SequentialBlock(stream, 0x01, Stored(target));
  const Bytes file = OneFork(target, stream).Build();
  machine.Write("UPD.BIN", std::string(file.begin(), file.end()));
  EXPECT_EQ(Run(OneFork(target, stream), {}), 0);
  update::FileRec recs[3];
  ASSERT_EQ(update::OpenFileRecFile("C:\\UPD.BIN", recs, 0, 0x40), 0);
  machine.Write("OUT.BIN", std::string(1500, 'x'));
  ASSERT_EQ(update::OpenFileRecFile("C:\\OUT.BIN", recs, 2, 2), 0);
  update::UpdateFileHeader header;
  ASSERT_TRUE(update::ReadUpdateFileHeader(recs[0].file, header));
  update::FileRec none;
  update::UpdateFileRecord oldRecord;
  update::NewFileRecord newRecord;
  PatchRequest r;
  r.opCode = kPatchRebuild;
  r.outputFile = recs[2].file;
  r.header = &header;
  r.oldFile = &none;
  r.updateFile = &recs[0];
  r.oldRecord = &oldRecord;
  r.newRecord = &newRecord;
  EXPECT_EQ(PatchDispatch(&r), -1);
  update::CloseFileRecs(recs);
  EXPECT_EQ(machine.Read("OUT.BIN").substr(1000), std::string(500, 'x'));
}

TEST_F(Engine, AForkOfSizeZeroWritesNothing) {
  // The difference block's fork of size 0 lies where the compressed block wrote the middle: it
  // must neither cut the file there nor leave the middle to a proof that did not see the cut.
  const ZeroSizeForkUpdate u = MakeZeroSizeForkUpdate();
  EXPECT_EQ(Run(u.builder, u.old), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, u.next);
}

TEST_F(Engine, EmptyStreamsAndTables) {
  // No patch stream: straight to the checksum of the (empty) output.
  UpdateFileBuilder b = OneFork({}, {});
  b.dfCheckSum = 0;
  EXPECT_EQ(Run(b, RandomBytes(10, 1)), 0);
  b.dfCheckSum = 1;
  EXPECT_EQ(Run(b, RandomBytes(10, 1)), -1);
  // No new fork table: the engine has no new fork list, and a difference block produces nothing.
  b = OneFork({}, {});
  b.newForkTable.clear();
  b.dfCheckSum = 0;
  DifferenceBlock(b.patchStream, 0x09, 1, DiffWriter().Literal(1).bytes());
  EXPECT_EQ(Run(b, RandomBytes(10, 1)), 0);
  EXPECT_FALSE(ThePatchEngine().newForks.has_value());
}

TEST_F(Engine, DifferenceCommandsOnASmallFile) {
  const Bytes old = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  // "abcdefghij" -> "XXXXX" + "abcde" patched at 0, 1 and 6 of a 10-byte copy, then "AAAAA".
  DiffWriter w;
  w.Literal('X').NewCopy(1, 4);                                  // X, then four copies of the last byte
  w.OldCopy(0, 10, {{0, '1'}, {0, '2'}, {4, '3'}});              // from P = 0 (literals do not move P here)
  w.Literal('A').NewCopy(1, 4);
  const Bytes target = {'X', 'X', 'X', 'X', 'X', '1', '2', 'c', 'd', 'e', 'f', '3', 'h', 'i', 'j',
                        'A', 'A', 'A', 'A', 'A'};
  Bytes stream;
  DifferenceBlock(stream, 0x09, 1, w.bytes());
  EXPECT_EQ(Run(OneFork(target, stream), old), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, target);
}

TEST_F(Engine, DifferenceBlocksAreSelectedByTheirOldMask) {
  const Bytes old = RandomBytes(100, 7);
  DiffWriter w;
  w.OldCopy(0, 100);
  Bytes stream;
  DifferenceBlock(stream, 0x09, 4, w.bytes());  // only for old version 2
  UpdateFileBuilder b = OneFork(old, stream);
  b.oldForkTable = OldForkTable({{kDf, {{0, 4, 0}}}});
  EXPECT_EQ(Run(b, old, 0), -1);  // skipped: nothing is written
  EXPECT_EQ(Run(b, old, 2), 0);
  EXPECT_EQ(output, old);
}

TEST_F(Engine, NotWrittenForksTakeTheirShareAndNothingReachesTheFile) {
  const Bytes old = RandomBytes(300, 8);
  // Forks 1 (offset 0, 100 bytes), 2 (not written, 100 bytes), 3 (offset 100, 100 bytes), all from
  // one difference stream that copies the old file whole.
  Bytes target(old.begin(), old.begin() + 100);
  target.insert(target.end(), old.begin() + 200, old.end());
  UpdateFileBuilder b;
  b.olds = {OldVersion{}};
  b.dfCheckSum = Crc(target);
  b.oldForkTable = OldForkTable({{kDf, {{0, 1, 0}}}});
  b.newForkTable = NewForkTable({{kDf, {{1, 1, 1, 0, 100}, {2, 9, 2, 5000, 100}, {3, 1, 3, 100, 100}}}});
  DifferenceBlock(b.patchStream, 0x09, 1, DiffWriter().OldCopy(0, 300).bytes());
  EXPECT_EQ(Run(b, old), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, target);
  for (const ForkEntry& f : ThePatchEngine().newForks->entries()) EXPECT_TRUE(f.flags & kForkWritten);
}

TEST_F(Engine, TheOldWindowSlidesWithTheNewData) {
  // A 1 MB old file; the new file is the old one with bytes 0 and 5 of every third piece changed,
  // copied in pieces of 32,767 with displacement 0: P follows the copies and drops by 65,536 at
  // every slide, so the copies stay on the same old bytes.
  const Bytes old = RandomBytes(1 << 20, 10);
  Bytes target = old;
  DiffWriter w;
  std::uint32_t done = 0;
  for (int piece = 0; done < target.size(); ++piece) {
    const std::uint32_t length = std::min<std::uint32_t>(32767, static_cast<std::uint32_t>(target.size()) - done);
    if (piece % 3 == 0) {
      target[done] ^= 0x5A;
      target[done + 5] ^= 0xA5;
      w.OldCopy(0, length, {{0, target[done]}, {4, target[done + 5]}});
    } else {
      w.OldCopy(0, length);
    }
    done += length;
  }
  Bytes stream;
  DifferenceBlock(stream, 0x09, 1, w.bytes());
  EXPECT_EQ(Run(OneFork(target, stream), old), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, target);
}

TEST_F(Engine, LiteralsMovePOnlyBetweenTheThresholds) {
  // A file of 400,000 bytes (M = 268,928): a literal at N = 10 leaves P, so the copy after it needs
  // displacement +1; at N = 200,000 it moves P, so displacement 0 continues after the replaced byte.
  const Bytes old = RandomBytes(400000, 11);
  Bytes target = old;
  target[10] = 0xEE;
  target[200000] = 0xEE;
  DiffWriter w;
  w.OldCopy(0, 10).Literal(0xEE).OldCopy(1, 32767);
  std::uint32_t done = 10 + 1 + 32767;
  while (done < 200000) {
    const std::uint32_t length = std::min<std::uint32_t>(32767, 200000 - done);
    w.OldCopy(0, length);
    done += length;
  }
  w.Literal(0xEE);
  ++done;
  while (done < target.size()) {
    const std::uint32_t length = std::min<std::uint32_t>(32767, static_cast<std::uint32_t>(target.size()) - done);
    w.OldCopy(0, length);
    done += length;
  }
  Bytes stream;
  DifferenceBlock(stream, 0x09, 1, w.bytes());
  EXPECT_EQ(Run(OneFork(target, stream), old), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, target);
}

TEST_F(Engine, ABodyLongerThanOneChunkIsReadToItsEnd) {
  // 70,000 literals: 78,750 body bytes, read as 65,536 and then 13,214; a second block follows.
  const Bytes first = RandomBytes(70000, 12), second = RandomBytes(500, 13);
  DiffWriter w;
  for (std::uint8_t x : first) w.Literal(x);
  UpdateFileBuilder b;
  b.olds = {OldVersion{}};
  Bytes target = first;
  target.insert(target.end(), second.begin(), second.end());
  b.dfCheckSum = Crc(target);
  b.oldForkTable = OldForkTable({{kDf, {{0, 1, 0}}}});
  b.newForkTable = NewForkTable({{kDf, {{0, 1, 1, 0, 70000}, {1, 3, 2, 70000, 500}}}});
  DifferenceBlock(b.patchStream, 0x09, 1, w.bytes());
  SequentialBlock(b.patchStream, 0x01, Stored(second));
  EXPECT_EQ(Run(b, RandomBytes(10, 1)), 0) << ThePatchEngine().failure();
  EXPECT_EQ(output, target);
}

TEST_F(Engine, CopiesOfLengthZeroReferenceNoByte) {
  // A copy of nothing is valid wherever it points: one from old data only moves P (a later copy
  // may bring it back into the window), one from new data changes nothing.
  const Bytes old = RandomBytes(64, 17);
  const Bytes target(old.begin(), old.begin() + 20);
  struct Case {
    const char* what;
    Bytes body;
  };
  const Case cases[] = {
      {"old, P moved before the window and back",
       DiffWriter().OldCopy(-5, 0).OldCopy(5, 10).OldCopy(0, 10).bytes()},
      {"old, P moved far past the window's end and back",
       DiffWriter().OldCopy(0, 10).OldCopy(200000, 0).OldCopy(-200000, 10).bytes()},
      {"new, distance 0 before anything was produced", DiffWriter().NewCopy(0, 0).OldCopy(0, 20).bytes()},
      {"new, a distance past what was produced", DiffWriter().OldCopy(0, 10).NewCopy(500, 0).OldCopy(0, 10).bytes()},
  };
  for (const Case& c : cases) {
    Bytes stream;
    DifferenceBlock(stream, 0x09, 1, c.body);
    EXPECT_EQ(Run(OneFork(target, stream), old), 0) << c.what << ": " << ThePatchEngine().failure();
    EXPECT_EQ(output, target) << c.what;
  }
}

TEST_F(Engine, DamagedDifferenceStreamsAreRejected) {
  const Bytes old = RandomBytes(64, 14);
  const Bytes target = RandomBytes(20, 15);
  struct Case {
    const char* what;
    Bytes body;
  };
  const Case cases[] = {
      {"old data outside the window", DiffWriter().OldCopy(60, 10).bytes()},
      {"before the window", DiffWriter().OldCopy(-1, 5).bytes()},
      {"new data not produced", DiffWriter().Literal(1).NewCopy(2, 5).bytes()},
      {"distance 0", DiffWriter().Literal(1).NewCopy(0, 5).bytes()},
      {"a patch past its copy", DiffWriter().OldCopy(0, 3, {{4, 9}}).bytes()},
      {"a patch on a copy of nothing", DiffWriter().OldCopy(0, 0, {{0, 9}}).bytes()},
      {"a copy of nothing that leaves P outside, then one from there",
       DiffWriter().OldCopy(-5, 0).OldCopy(0, 5).bytes()},
      {"more than the forks hold", DiffWriter().OldCopy(0, 30).bytes()},
  };
  for (const Case& c : cases) {
    Bytes stream;
    DifferenceBlock(stream, 0x09, 1, c.body);
    EXPECT_EQ(Run(OneFork(target, stream), old), -1) << c.what;
    EXPECT_NE(ThePatchEngine().failure().find("difference block"), std::string::npos) << c.what;
  }
  // A fork table that runs past its length.
  UpdateFileBuilder b = OneFork(target, {});
  b.newForkTable.pop_back();
  EXPECT_EQ(Run(b, old), -1);
  b = OneFork(target, {});
  b.patchStream = {0x09, 1, 0, 0, 0, 100, 0, 0, 0};  // a body of 100 bytes in a 9-byte stream
  EXPECT_EQ(Run(b, old), -1);
}

std::int16_t CancelAtOnce(PatchRequest&, std::int32_t) { return 1; }
int progressCalls = 0;
std::int16_t Count(PatchRequest&, std::int32_t) {
  ++progressCalls;
  return 0;
}

TEST_F(Engine, ProgressAndCancel) {
  const Bytes old = RandomBytes(64, 16);
  Bytes stream;
  DifferenceBlock(stream, 0x09, 1, DiffWriter().OldCopy(0, 10).OldCopy(0, 10).bytes());
  const Bytes target(old.begin(), old.begin() + 20);
  EXPECT_EQ(Run(OneFork(target, stream), old, 0, 0, CancelAtOnce), -11);
  progressCalls = 0;
  EXPECT_EQ(Run(OneFork(target, stream), old, 0, 0, Count), 0);
  EXPECT_EQ(output, target);
  EXPECT_EQ(progressCalls, 1 + 1 + 1 + 2);  // old file, two table entries, two commands
}

std::vector<std::pair<char, std::int32_t>> shown;
void Analyzing(std::int32_t maximum) { shown.push_back({'a', maximum}); }
void Patching(std::int32_t maximum) { shown.push_back({'p', maximum}); }

TEST_F(Engine, TheProgressWindowIsToldWhatIsDone) {
  const Bytes old = RandomBytes(64, 16);
  Bytes stream;
  DifferenceBlock(stream, 0x09, 1, DiffWriter().OldCopy(0, 20).bytes());
  const Bytes target(old.begin(), old.begin() + 20);
  TheProgressDisplay() = {Analyzing, Patching};
  shown.clear();
  EXPECT_EQ(Run(OneFork(target, stream), old), 0);
  TheProgressDisplay() = {};
  // The old file's length and 10, and the two tables (18 and 26 bytes); 10 and the new forks' size.
  const std::vector<std::pair<char, std::int32_t>> expected = {{'a', 64 + 10 + 18 + 26}, {'p', 10 + 20}};
  EXPECT_EQ(shown, expected);
}

TEST(QARNRead, ReadsNoMoreThanRemainsAndSetsEnded) {
  tests::TestMachine machine;
  machine.Write("DATA.BIN", "0123456789");
  const fs::FileRef file = fs::FileOpen("C:\\DATA.BIN", 0);
  ASSERT_NE(file, -1);
  char buffer[16] = {};
  std::int32_t count = 4, remaining = 10;
  bool ended = false;
  EXPECT_EQ(QARNRead(file, buffer, 0, 2, count, remaining, ended), 0);
  EXPECT_EQ(std::string(buffer, 4), "2345");
  EXPECT_EQ(remaining, 6);
  EXPECT_FALSE(ended);
  count = 6;  // exactly what remains: all of it, and ended
  EXPECT_EQ(QARNRead(file, buffer, 1, 0, count, remaining, ended), 0);
  EXPECT_EQ(count, 4);  // the file itself ends after 4
  EXPECT_TRUE(ended);
  remaining = 0;
  ended = false;
  count = 5;
  EXPECT_EQ(QARNRead(file, buffer, 0, 0, count, remaining, ended), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(ended);
  fs::FileClose(file);
}

TEST(QARNRead, ABadModeIsReportedAndReadsAtTheCurrentPosition) {
  tests::TestMachine machine;
  std::vector<std::string> boxes;
  auto previous = platform::user::InstallDisplay(std::make_unique<RecordingDisplay>(boxes));
  TheAssertionBox() = ui::ShowAssertionBox;
  machine.Write("DATA.BIN", "0123456789");
  const fs::FileRef file = fs::FileOpen("C:\\DATA.BIN", 0);
  fs::FileSeek(file, 7, 0);
  char buffer[4] = {};
  std::int32_t count = 3, remaining = 100;
  bool ended = false;
  EXPECT_EQ(QARNRead(file, buffer, 2, 0, count, remaining, ended), 0);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "DebugStr: QARNRead was passed a bad mode!");
  fs::FileClose(file);
  TheAssertionBox() = nullptr;
  platform::user::InstallDisplay(std::move(previous));
}

}  // namespace
}  // namespace patch
