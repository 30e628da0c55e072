// Reading and writing payloads in memory; see payload_format.h.
#include "tools/packer/payload_format.h"

#include <cstring>

#include "base/byte_reader.h"
#include "platform/module/random_access.h"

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

// A bounded cursor over a file read in small pieces: a read either succeeds and moves the cursor,
// or fails and the whole payload is damaged.
class PieceReader {
 public:
  PieceReader(const platform::module::RandomAccess& file, std::uint64_t at, std::uint64_t end)
      : file_(file), at_(at), end_(end) {}
  std::uint64_t at() const { return at_; }
  bool Read(std::span<std::uint8_t> out) {
    if (!base::FitsIn(at_, out.size(), end_) || !file_.ReadAt(at_, out)) return false;
    at_ += out.size();
    return true;
  }
  bool Skip(std::uint64_t count) {
    if (!base::FitsIn(at_, count, end_)) return false;
    at_ += count;
    return true;
  }
  bool ReadU8(std::uint8_t& v) { return Read({&v, 1}); }
  bool ReadU32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Read(b)) return false;
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
  }
  // A count byte (of which only the bits in `countMask` count) and that many bytes.
  bool ReadCounted(std::string& text, std::uint8_t countMask = 0xFF) {
    std::uint8_t count = 0;
    if (!ReadU8(count)) return false;
    text.resize(count & countMask);
    return Read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  }

 private:
  const platform::module::RandomAccess& file_;
  std::uint64_t at_;
  std::uint64_t end_;
};

bool ReadSection(PieceReader& in, std::vector<PayloadEntryPlace>& entries) {
  std::uint8_t count = 0;
  if (!in.ReadU8(count)) return false;
  for (int i = 0; i < count; ++i) {
    PayloadEntryPlace entry;
    if (!in.ReadCounted(entry.name) || !in.ReadU32(entry.length)) return false;
    entry.offset = in.at();
    if (!in.Skip(entry.length)) return false;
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

std::variant<PayloadIndex, std::string> ReadPayloadIndex(const platform::module::RandomAccess& file) {
  std::uint8_t trailer[kTrailerSize];
  if (file.Size() < kTrailerSize || !file.ReadAt(file.Size() - kTrailerSize, trailer) ||
      std::memcmp(trailer, kTrailerCodes, 8) != 0) {
    return std::string("no payload: the file does not end with the payload trailer");
  }
  const std::uint64_t end = file.Size() - kTrailerSize;
  const std::uint8_t* at = trailer + 8;
  const std::uint32_t offset = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  if (offset > end) {
    return "damaged payload: it should begin at byte " + std::to_string(offset) + ", past the end of the data (" +
           std::to_string(end) + " bytes)";
  }
  PayloadIndex p;
  p.payloadOffset = offset;
  PieceReader in(file, offset, end);
  // The second text's count byte: its top bit is no part of the count.
  const bool header = in.ReadU32(p.leading) && in.ReadCounted(p.firstText) && in.ReadCounted(p.secondText, 0x7F);
  if (!header) return std::string("damaged payload: the header runs past the end of the payload");
  for (std::string* name : {&p.languageLibrary, &p.splashPicture, &p.readmeText, &p.updateFile}) {
    if (!in.ReadCounted(*name)) return std::string("damaged payload: the header runs past the end of the payload");
  }
  if (!ReadSection(in, p.supportFiles)) return std::string("damaged payload: the support-files section runs past its end");
  if (!ReadSection(in, p.otherFiles)) return std::string("damaged payload: the other-files section runs past its end");
  return p;
}

std::variant<UpdateExecutable, std::string> ReadUpdateExecutable(std::span<const std::uint8_t> file) {
  const platform::module::SpanAccess access(file);
  auto read = ReadPayloadIndex(access);
  if (auto* problem = std::get_if<std::string>(&read)) return std::move(*problem);
  PayloadIndex& index = std::get<PayloadIndex>(read);
  UpdateExecutable exe;
  exe.payloadOffset = index.payloadOffset;
  Payload& p = exe.payload;
  p.leading = index.leading;
  p.firstText = std::move(index.firstText);
  p.secondText = std::move(index.secondText);
  p.languageLibrary = std::move(index.languageLibrary);
  p.splashPicture = std::move(index.splashPicture);
  p.readmeText = std::move(index.readmeText);
  p.updateFile = std::move(index.updateFile);
  const auto copy = [file](std::vector<PayloadEntryPlace>& places, std::vector<PayloadEntry>& entries) {
    for (PayloadEntryPlace& place : places) {
      const auto stream = file.subspan(static_cast<std::size_t>(place.offset), place.length);
      entries.push_back(PayloadEntry{std::move(place.name), {stream.begin(), stream.end()}});
    }
  };
  copy(index.supportFiles, p.supportFiles);
  copy(index.otherFiles, p.otherFiles);
  return exe;
}

}  // namespace tools::packer
