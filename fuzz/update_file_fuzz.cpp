// Fuzz target of the update file reader: the settings block, the header and both record tables of
// an arbitrary file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/bare_name.h"
#include "fuzz/fuzz_files.h"
#include "update/file/update_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::FuzzFolder folder;
  folder.Write("update.upd", data, size);
  const fs::FileRef file = fs::FileOpen(folder.Dos("update.upd"), 0x40);
  if (file == fs::kBadFileRef) return 0;
  base::Error error;
  if (update::ReadUpdateSettings(file, &error)) {
    if (const auto offset = update::ReadSettingsOffset(file)) update::ReadSettingsBlock(file, *offset);
  }
  update::UpdateFileHeader header;
  if (update::ReadUpdateFileHeader(file, header, &error)) {
    std::vector<update::UpdateFileRecord> olds;
    std::vector<update::NewFileRecord> news;
    update::ReadOldRecords(file, header, olds);
    update::ReadNewRecords(file, header, news);
    for (const auto& n : news) fs::IsBareName(n.FileName());
  }
  fs::FileClose(file);
  return 0;
}
