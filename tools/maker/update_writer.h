// Writing update files: the records, the settings block and the patch blocks, laid out as update
// files lay them: the signature and header, then the two record tables, the old fork table, the new
// fork table and the patch stream back to back, and the settings block last.
#pragma once

#include <cstdint>
#include <vector>

#include "update/file/update_file.h"

namespace tools::maker {

using Bytes = std::vector<std::uint8_t>;

struct UpdateFileContent {
  std::vector<update::UpdateFileRecord> olds;
  std::vector<update::NewFileRecord> news;
  std::uint32_t dfLength = 0;
  std::uint32_t dfCheckSum = 0;
  Bytes oldForkTable;
  Bytes newForkTable;
  Bytes patchStream;
  update::SettingsBlock settings;
};

Bytes WriteUpdateFile(const UpdateFileContent& content);

// The bytes before and after a patch stream of `patchStreamSize` bytes (content.patchStream is
// not used), for a writer that has the stream elsewhere.
struct UpdateFileFrame {
  Bytes head, tail;
};
UpdateFileFrame FrameUpdateFile(const UpdateFileContent& content, std::uint32_t patchStreamSize);

// Little-endian writers for the patch blocks.
void Put16(Bytes& out, std::uint32_t value);
void Put32(Bytes& out, std::uint32_t value);

}  // namespace tools::maker
