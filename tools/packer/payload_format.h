// The payload of an update executable as the vendor's tool reads and writes it, checked against its
// own bounds: written whole in memory, and read either whole or as an index of where each file's
// stream lies, so that a large executable is examined without holding it. (The runtime reads the
// same bytes in one pass through file handles; both read them with shell/payload_reader.h, where the
// layout is drawn.)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/module/random_access.h"
#include "shell/payload_reader.h"

namespace tools::packer {

struct PayloadEntry {
  std::string name;                  // a bare name
  std::vector<std::uint8_t> stream;  // the compressed stream of the file's contents
};

// The header's fields (the leading ones we write as 0 and two empty strings; the second text is at
// most 127 bytes) and the two sections.
struct Payload : shell::PayloadHeader {
  std::vector<PayloadEntry> supportFiles;
  std::vector<PayloadEntry> otherFiles;
};

// The executable with the payload and its trailer appended; fails when a name or a section does
// not fit the format (names of 255 bytes at most, 255 entries a section, 4 GiB in all).
std::variant<std::vector<std::uint8_t>, std::string> AppendPayload(std::span<const std::uint8_t> runtime,
                                                                    const Payload& payload);

// Where one file's compressed stream lies in the update executable.
struct PayloadEntryPlace {
  std::string name;
  std::uint64_t offset = 0;  // from the start of the executable
  std::uint32_t length = 0;
};

// The payload's fields with each file's stream left where it lies.
struct PayloadIndex : shell::PayloadHeader {
  std::uint32_t payloadOffset = 0;  // where the runtime ends and the payload begins
  std::vector<PayloadEntryPlace> supportFiles, otherFiles;
};

// Reads the payload's fields and the places of its streams, reading the file in small pieces;
// fails as ReadUpdateExecutable does.
std::variant<PayloadIndex, std::string> ReadPayloadIndex(const platform::module::RandomAccess& file);

struct UpdateExecutable {
  std::uint32_t payloadOffset = 0;  // where the runtime ends and the payload begins
  Payload payload;
};

// Reads an update executable. Fails with a message saying what is wrong: no trailer, an offset
// past the end, or a header or section that runs past the payload.
std::variant<UpdateExecutable, std::string> ReadUpdateExecutable(std::span<const std::uint8_t> file);

// True when the file ends with the payload trailer.
bool HasTrailer(std::span<const std::uint8_t> file);

}  // namespace tools::packer
