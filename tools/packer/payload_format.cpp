// Reading and writing payloads in memory; see payload_format.h.
#include "tools/packer/payload_format.h"

#include <cstring>

#include "platform/module/byte_reader.h"

namespace tools::packer {

namespace {

constexpr std::uint8_t kTrailerCodes[8] = {'T', 'D', 'P', 'U', 'N', 'R', 'A', 'Q'};
constexpr std::size_t kTrailerSize = 12;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool PutCounted(std::vector<std::uint8_t>& out, const std::string& text, std::size_t limit) {
  if (text.size() > limit) return false;
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

bool PutSection(std::vector<std::uint8_t>& out, const std::vector<PayloadEntry>& entries, std::string& error) {
  if (entries.size() > 255) {
    error = "a section holds at most 255 files";
    return false;
  }
  out.push_back(static_cast<std::uint8_t>(entries.size()));
  for (const PayloadEntry& entry : entries) {
    if (!PutCounted(out, entry.name, 255)) {
      error = "the name \"" + entry.name.substr(0, 40) + "...\" is longer than 255 bytes";
      return false;
    }
    if (entry.stream.size() > 0xFFFFFFFFu) {
      error = entry.name + ": compressed stream larger than 4 GiB";
      return false;
    }
    PutU32(out, static_cast<std::uint32_t>(entry.stream.size()));
    out.insert(out.end(), entry.stream.begin(), entry.stream.end());
  }
  return true;
}

bool ReadSection(platform::module::ByteReader& in, std::vector<PayloadEntry>& entries) {
  std::uint8_t count = 0;
  if (!in.ReadU8(count)) return false;
  for (int i = 0; i < count; ++i) {
    PayloadEntry entry;
    std::uint32_t length = 0;
    platform::module::Bytes stream;
    if (!in.ReadCountedString(entry.name) || !in.ReadU32(length) || !in.ReadBytes(length, stream)) return false;
    entry.stream.assign(stream.begin(), stream.end());
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

bool HasTrailer(std::span<const std::uint8_t> file) {
  return file.size() >= kTrailerSize && std::memcmp(file.data() + file.size() - kTrailerSize, kTrailerCodes, 8) == 0;
}

std::variant<std::vector<std::uint8_t>, std::string> AppendPayload(std::span<const std::uint8_t> runtime,
                                                                    const Payload& payload) {
  if (runtime.size() > 0xFFFFFFFFu) return std::string("the runtime is larger than 4 GiB");
  std::vector<std::uint8_t> out(runtime.begin(), runtime.end());
  const auto offset = static_cast<std::uint32_t>(out.size());
  PutU32(out, payload.leading);
  if (!PutCounted(out, payload.firstText, 255) || !PutCounted(out, payload.secondText, 127)) {
    return std::string("a leading text of the payload is too long");
  }
  for (const std::string* name : {&payload.languageLibrary, &payload.splashPicture, &payload.readmeText,
                                  &payload.updateFile}) {
    if (!PutCounted(out, *name, 255)) return "the name \"" + name->substr(0, 40) + "...\" is longer than 255 bytes";
  }
  std::string error;
  if (!PutSection(out, payload.supportFiles, error) || !PutSection(out, payload.otherFiles, error)) return error;
  out.insert(out.end(), std::begin(kTrailerCodes), std::end(kTrailerCodes));
  PutU32(out, offset);
  if (out.size() > 0xFFFFFFFFu) return std::string("the update executable would be larger than 4 GiB");
  return out;
}

std::variant<UpdateExecutable, std::string> ReadUpdateExecutable(std::span<const std::uint8_t> file) {
  if (!HasTrailer(file)) return std::string("no payload: the file does not end with the payload trailer");
  const std::size_t end = file.size() - kTrailerSize;
  const std::uint8_t* at = file.data() + end + 8;
  const std::uint32_t offset = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  if (offset > end) {
    return "damaged payload: it should begin at byte " + std::to_string(offset) + ", past the end of the data (" +
           std::to_string(end) + " bytes)";
  }
  UpdateExecutable exe;
  exe.payloadOffset = offset;
  Payload& p = exe.payload;
  platform::module::ByteReader in(file.subspan(0, end), offset);
  std::uint8_t secondCount = 0;
  platform::module::Bytes second;
  const bool header = in.ReadU32(p.leading) && in.ReadCountedString(p.firstText) && in.ReadU8(secondCount) &&
                      in.ReadBytes(secondCount & 0x7F, second);
  if (!header) return std::string("damaged payload: the header runs past the end of the payload");
  p.secondText.assign(second.begin(), second.end());
  for (std::string* name : {&p.languageLibrary, &p.splashPicture, &p.readmeText, &p.updateFile}) {
    if (!in.ReadCountedString(*name)) return std::string("damaged payload: the header runs past the end of the payload");
  }
  if (!ReadSection(in, p.supportFiles)) return std::string("damaged payload: the support-files section runs past its end");
  if (!ReadSection(in, p.otherFiles)) return std::string("damaged payload: the other-files section runs past its end");
  return exe;
}

}  // namespace tools::packer
