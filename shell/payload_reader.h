// The reader of the payload's layout: the trailer, the header and each section's entries, by the
// one set of rules that the runtime (payload_container.h, which unpacks as it reads) and the vendor's
// tool (tools/packer/payload_format.h, which indexes and writes payloads) share. Where the bytes come
// from, and what becomes of each file's stream, is theirs.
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
#include <span>
#include <string>

#include "base/byte_reader.h"

namespace shell {

inline constexpr std::uint8_t kTrailerCodes[8] = {'T', 'D', 'P', 'U', 'N', 'R', 'A', 'Q'};
inline constexpr std::int32_t kTrailerSize = 12;
// The second leading text's count byte: its top bit is no part of the count.
inline constexpr std::uint8_t kSecondTextCountBits = 0x7F;

// The payload's offset from the trailer (the file's last 12 bytes); nothing when they are fewer or
// do not begin with the two codes, byte for byte.
std::optional<std::uint32_t> ReadPayloadTrailer(base::Bytes trailer);

// Where the payload's bytes come from, in order.
class PayloadSource {
 public:
  virtual ~PayloadSource() = default;
  // Fills `out` with the next bytes; false when the payload ends first or they cannot be read.
  virtual bool Take(std::span<std::uint8_t> out) = 0;
};

// The header: three leading fields that the runtime reads past, and the names of the four pieces
// (bare names, each possibly empty).
struct PayloadHeader {
  std::uint32_t leading = 0;
  std::string firstText;
  std::string secondText;
  std::string languageLibrary;
  std::string splashPicture;
  std::string readmeText;
  std::string updateFile;
};

// Each read is false when the payload ends inside what it reads.
bool ReadPayloadHeader(PayloadSource& in, PayloadHeader& header);
// A section's entry count.
bool ReadSectionCount(PayloadSource& in, std::uint8_t& count);
// The head of a section entry: the file's name and its stream's length. The stream follows.
struct PayloadEntryHead {
  std::string name;
  std::uint32_t length = 0;
};
bool ReadEntryHead(PayloadSource& in, PayloadEntryHead& head);

}  // namespace shell
