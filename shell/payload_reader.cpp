// Reading the payload's layout; see payload_reader.h.
#include "shell/payload_reader.h"

#include <algorithm>

namespace shell {

namespace {

bool ReadU8(PayloadSource& in, std::uint8_t& value) { return in.Take({&value, 1}); }

bool ReadU32(PayloadSource& in, std::uint32_t& value) {
  std::uint8_t bytes[4];
  // A field cut short fails here, before anything is decoded, and leaves the value as it was.
  if (!in.Take(bytes)) return false;
  base::ByteReader field(bytes);
  return field.ReadU32(value);
}

// A count byte, of which only `countBits` count, and that many bytes.
bool ReadCounted(PayloadSource& in, std::string& text, std::uint8_t countBits = 0xFF) {
  std::uint8_t count = 0;
  if (!ReadU8(in, count)) return false;
  // Sized first so that the bytes can be read straight into the string. With a mask of 0x7F a
  // count byte of 0x81 gives a length of 1. After a failed read the text is not meaningful.
  text.assign(count & countBits, '\0');
  return in.Take({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

std::optional<std::uint32_t> ReadPayloadTrailer(base::Bytes trailer) {
  base::ByteReader in(trailer);
  base::Bytes codes;
  std::uint32_t offset = 0;
  // Getting the codes first guarantees eight bytes for the comparison; a shorter trailer stops
  // before it.
  if (!in.ReadBytes(sizeof kTrailerCodes, codes) || !std::equal(codes.begin(), codes.end(), kTrailerCodes) ||
      !in.ReadU32(offset)) {
    return std::nullopt;
  }
  return offset;
}

bool ReadPayloadHeader(PayloadSource& in, PayloadHeader& header) {
  // Filled locally and moved out only when complete, so a header cut short leaves the caller's
  // unchanged.
  PayloadHeader h;
  if (!ReadU32(in, h.leading) || !ReadCounted(in, h.firstText) || !ReadCounted(in, h.secondText, kSecondTextCountBits)) {
    return false;
  }
  // The order of this list is the order of the names in the payload.
  for (std::string* name : {&h.languageLibrary, &h.splashPicture, &h.readmeText, &h.updateFile}) {
    if (!ReadCounted(in, *name)) return false;
  }
  header = std::move(h);
  return true;
}

bool ReadSectionCount(PayloadSource& in, std::uint8_t& count) { return ReadU8(in, count); }

bool ReadEntryHead(PayloadSource& in, PayloadEntryHead& head) {
  // The name must be read before the length; success leaves the source at the stream's first byte.
  return ReadCounted(in, head.name) && ReadU32(in, head.length);
}

}  // namespace shell
