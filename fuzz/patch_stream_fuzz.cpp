// Fuzz target of the patch engine: the fork tables and the patch stream of an update file are the
// input, applied to a fixed old file of 600,000 bytes (large enough for the old window to slide).
//
// Input framing: old fork table length (16 bits), new fork table length (16 bits), the old fork
// table, the new fork table, and the patch stream (the rest). Inputs whose new forks reach past
// 4 MiB are passed over, so that a run never writes or checksums a huge sparse output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/check_sum.h"
#include "fuzz/fuzz_files.h"
#include "inflate/decompress_dispatch.h"
#include "patch/patch_engine.h"
#include "tests/support/test_update_file.h"
#include "update/file/file_rec.h"

namespace {

constexpr std::uint32_t kOldSize = 600000;
constexpr std::uint64_t kOutputLimit = 4u << 20;

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// False when an entry of the new fork table would put bytes past kOutputLimit.
bool NewForksStayClose(const std::vector<std::uint8_t>& t) {
  if (t.size() < 2) return true;
  std::size_t at = 2;
  const unsigned groups = t[0] | t[1] << 8;
  for (unsigned g = 0; g < groups && at + 6 <= t.size(); ++g) {
    const unsigned count = t[at + 4] | t[at + 5] << 8;
    at += 6;
    for (unsigned e = 0; e < count && at + 18 <= t.size(); ++e, at += 18) {
      if (std::uint64_t{U32(&t[at + 10])} + U32(&t[at + 14]) > kOutputLimit) return false;
    }
  }
  return true;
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
    patch::PatchRequest r;
    r.opCode = patch::kPatchStart;
    patch::PatchDispatch(&r);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  if (size < 4) return 0;
  const std::size_t oldLength = data[0] | data[1] << 8, newLength = data[2] | data[3] << 8;
  if (4 + oldLength + newLength > size) return 0;
  tests::UpdateFileBuilder b;
  b.olds = {tests::OldVersion{}};
  b.oldForkTable.assign(data + 4, data + 4 + oldLength);
  b.newForkTable.assign(data + 4 + oldLength, data + 4 + oldLength + newLength);
  b.patchStream.assign(data + 4 + oldLength + newLength, data + size);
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
