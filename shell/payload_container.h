// The payload appended to the runtime's executable: the trailer that finds it, the header with the
// names of the four pieces, and the two sections of compressed files, unpacked into the staging
// directory.
//
// The support files (the companion library) are unpacked first with plain 16-bit calls and 8.3
// names, since the 32-bit services need that library; the other files follow through the file
// layer once those services run, so their names may be long.
//
// Layout, little-endian, a counted string being one count byte and that many bytes:
//   payload + 0   4 bytes, not used
//   payload + 4   counted string, not used
//   follows       counted string, not used; its count is the low 7 bits of the count byte
//   follows       four counted names: language library, splash picture, readme text, update file
//   follows       support-files section, then other-files section, each:
//                   1 byte entry count; per entry a counted name, a 32-bit compressed length, the stream
//   end - 12      "TDPU" "NRAQ" and the 32-bit offset of the payload from the start of the file
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fs/file_ops.h"
#include "platform/kernel/file_io.h"

namespace shell {

inline constexpr char kTrailerFirstCode[4] = {'T', 'D', 'P', 'U'};
inline constexpr char kTrailerSecondCode[4] = {'N', 'R', 'A', 'Q'};
inline constexpr std::int32_t kTrailerSize = 12;

struct PayloadHeader {
  std::string languageLibrary;  // bare names, each possibly empty
  std::string splashPicture;
  std::string readmeText;
  std::string updateFile;
};

// True when the two codes read 12 bytes before the end are "TDPU" and "NRAQ", byte for byte.
bool HasPayloadTrailer(const char first[4], const char second[4]);

// Reads past the three leading fields and returns the four names, leaving the file at the
// support-files section; nullopt when the file ends inside the header.
std::optional<PayloadHeader> ReadPayloadHeader(platform::kernel::HFILE file);

// Unpack each entry of a section into a file of its name in the staging directory. A file that
// cannot be created is skipped (and so is the file of the companion library in use), a stream that
// fails to decompress is reported by name and its partial file deleted, and either way the next
// entry follows. They return false when the section itself is damaged (its data runs
// past the end of the payload, or the file ends inside an entry): the user has been told, and the
// position after it means nothing.
bool UnpackSupportFiles(platform::kernel::HFILE file);
bool UnpackOtherFiles(fs::FileRef file);

}  // namespace shell
