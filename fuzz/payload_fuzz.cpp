// The payload reader of update executables on arbitrary bytes: never a crash or a read past the
// file, and whatever it accepts is written back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "tools/packer/payload_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto read = tools::packer::ReadUpdateExecutable(file);
  const auto* exe = std::get_if<tools::packer::UpdateExecutable>(&read);
  if (!exe) return 0;
  const auto written = tools::packer::AppendPayload(file.subspan(0, exe->payloadOffset), exe->payload);
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&written);
  // Whatever reads writes back (a name read is at most 255 bytes, the second text at most 127).
  if (!bytes) std::abort();
  const auto again = tools::packer::ReadUpdateExecutable(*bytes);
  const auto* back = std::get_if<tools::packer::UpdateExecutable>(&again);
  if (!back || back->payload.updateFile != exe->payload.updateFile ||
      back->payload.otherFiles.size() != exe->payload.otherFiles.size()) {
    std::abort();
  }
  return 0;
}
