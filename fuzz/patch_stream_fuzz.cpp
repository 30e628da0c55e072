// Fuzz target of the patch engine: the fork tables and the patch stream of an update file are the
// input, applied to a fixed old file of 600,000 bytes (large enough for the old window to slide).
//
// Input framing: old fork table length (16 bits), new fork table length (16 bits), the old fork
// table, the new fork table, and the patch stream (the rest). Inputs whose new forks reach past
// 4 MiB are passed over, so that a run never writes or checksums a huge sparse output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_reader.h"
#include "fs/check_sum.h"
#include "fuzz/fuzz_files.h"
#include "inflate/decompress_dispatch.h"
#include "patch/fork_table.h"
#include "patch/engine_calls.h"
#include "patch/patch_engine.h"
#include "tests/support/test_update_file.h"
#include "update/file/file_rec.h"

namespace {

constexpr std::uint32_t kOldSize = 600000;
constexpr std::uint64_t kOutputLimit = 4u << 20;

// False when an entry of the new fork table would put bytes past kOutputLimit.
bool NewForksStayClose(const std::vector<std::uint8_t>& table) {
  patch::ForkTableBytes source(table);
  bool close = true;
  const auto entry = [&](const patch::ForkEntry& e, std::uint32_t) {
    close = std::uint64_t{e.offset} + e.size <= kOutputLimit;
    return close;
  };
  patch::ReadForkTable(source, patch::ForkTableKind::kNew, {.group = {}, .entry = entry});
  return close;
}

struct Setup {
  fuzzing::FuzzFolder folder;
  Setup() {
    std::vector<std::uint8_t> old(kOldSize);
    for (std::uint32_t i = 0; i < kOldSize; ++i) old[i] = static_cast<std::uint8_t>((i * 0x9E3779B1u) >> 24);
    folder.Write("old.bin", old.data(), old.size());
    inflate::DecompressRequest start;
    start.opCode = inflate::kDecompressStart;
    start.startFlags = 2;
    inflate::DecompressDispatch(&start);
    patch::StartPatchEngine();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  base::ByteReader in(base::Bytes(data, size));
  std::uint16_t oldLength = 0, newLength = 0;
  base::Bytes oldTable, newTable, stream;
  if (!in.ReadU16(oldLength) || !in.ReadU16(newLength) || !in.ReadBytes(oldLength, oldTable) ||
      !in.ReadBytes(newLength, newTable) || !in.ReadBytes(in.remaining(), stream)) {
    return 0;
  }
  tests::UpdateFileBuilder b;
  b.olds = {tests::OldVersion{}};
  b.oldForkTable.assign(oldTable.begin(), oldTable.end());
  b.newForkTable.assign(newTable.begin(), newTable.end());
  b.patchStream.assign(stream.begin(), stream.end());
  if (!NewForksStayClose(b.newForkTable)) return 0;
  b.dfCheckSum = 0x12345678;
  const std::vector<std::uint8_t> file = b.Build();
  const fuzzing::FuzzFolder& folder = setup.folder;
  folder.Write("update.upd", file.data(), file.size());
  folder.Write("out.bin", "", 0);

  update::FileRec recs[3];
  if (update::OpenFileRecFile(folder.Dos("update.upd"), recs, 0, 0x40) != 0 ||
      update::OpenFileRecFile(folder.Dos("old.bin"), recs, 1, 0) != 0 ||
      update::OpenFileRecFile(folder.Dos("out.bin"), recs, 2, 2) != 0) {
    update::CloseFileRecs(recs);
    return 0;
  }
  update::UpdateFileHeader header;
  if (update::ReadUpdateFileHeader(recs[0].file, header)) {
    update::UpdateFileRecord oldRecord;
    update::NewFileRecord newRecord;
    patch::PatchRequest r;
    r.opCode = patch::kPatchReset;
    patch::PatchDispatch(&r);
    r.opCode = patch::kPatchRebuild;
    r.outputFile = recs[2].file;
    r.header = &header;
    r.oldFile = &recs[1];
    r.updateFile = &recs[0];
    r.oldRecord = &oldRecord;
    r.newRecord = &newRecord;
    patch::PatchDispatch(&r);
  }
  update::CloseFileRecs(recs);
  return 0;
}
