// Reading and writing payloads in memory; see payload_format.h.
#include "tools/packer/payload_format.h"

#include "base/byte_reader.h"
#include "platform/module/random_access.h"
#include "shell/payload_reader.h"

namespace tools::packer {

namespace {

// Appends a payload to a runtime image and reads it back from a file that ends in a trailer.
// AppendPayload writes the header texts and names, two sections of counted entries, and a trailer
// that holds the payload's start offset. Reading goes the other way: ReadPayloadIndex finds the
// start through the trailer and walks the entries, noting where each stream lies without loading
// it. ReadUpdateExecutable then uses those places to copy the streams out of memory.
constexpr std::size_t kTrailerSize = shell::kTrailerSize;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool PutCounted(std::vector<std::uint8_t>& out, const std::string& text, std::size_t limit) {
  // The count is a single byte, so limit must not exceed 255. A text that is too long leaves out
  // unchanged, while an empty one is written as one zero byte.
  if (text.size() > limit) return false;
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

// On failure error is set and out may already hold part of the section, so the caller has to drop
// the buffer.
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
    // The length field has 32 bits; a larger size would lose its upper bits in the cast below.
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
class PieceReader final : public shell::PayloadSource {
 public:
  PieceReader(const platform::module::RandomAccess& file, std::uint64_t at, std::uint64_t end)
      : file_(file), at_(at), end_(end) {}
  std::uint64_t at() const { return at_; }
  bool Take(std::span<std::uint8_t> out) override {
    // The range is checked before the file is touched, and the cursor moves only after a
    // successful read.
    if (!base::FitsIn(at_, out.size(), end_) || !file_.ReadAt(at_, out)) return false;
    at_ += out.size();
    return true;
  }
  // Moves past a stream without reading it, so indexing a large file costs only its headers. The
  // check against end_ still catches a length that runs too far.
  bool Skip(std::uint64_t count) {
    if (!base::FitsIn(at_, count, end_)) return false;
    at_ += count;
    return true;
  }

 private:
  const platform::module::RandomAccess& file_;
  std::uint64_t at_;
  std::uint64_t end_;
};

bool ReadSection(PieceReader& in, std::vector<PayloadEntryPlace>& entries) {
  std::uint8_t count = 0;
  if (!shell::ReadSectionCount(in, count)) return false;
  for (int i = 0; i < count; ++i) {
    shell::PayloadEntryHead head;
    if (!shell::ReadEntryHead(in, head)) return false;
    // in.at() is taken after the entry's head and before Skip, so it is the offset of the first
    // stream byte, counted from the start of the file.
    PayloadEntryPlace entry{std::move(head.name), in.at(), head.length};
    if (!in.Skip(entry.length)) return false;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

bool HasTrailer(std::span<const std::uint8_t> file) {
  // The size is tested first because last() requires that many bytes. Only the trailer is
  // examined, so true does not mean that the sections can be read.
  return file.size() >= kTrailerSize && shell::ReadPayloadTrailer(file.last(kTrailerSize)).has_value();
}

std::variant<std::vector<std::uint8_t>, std::string> AppendPayload(std::span<const std::uint8_t> runtime,
                                                                    const Payload& payload) {
  if (runtime.size() > 0xFFFFFFFFu) return std::string("the runtime is larger than 4 GiB");
  std::vector<std::uint8_t> out(runtime.begin(), runtime.end());
  // The payload begins where the runtime ends: after a runtime of 5,000 bytes the trailer records
  // 5,000.
  const auto offset = static_cast<std::uint32_t>(out.size());
  PutU32(out, payload.leading);
  if (!PutCounted(out, payload.firstText, 255) || !PutCounted(out, payload.secondText, shell::kSecondTextCountBits)) {
    return std::string("a leading text of the payload is too long");
  }
  // This order is part of the format. A missing splash picture or readme still takes its place, as
  // an empty name of one zero byte.
  for (const std::string* name : {&payload.languageLibrary, &payload.splashPicture, &payload.readmeText,
                                  &payload.updateFile}) {
    if (!PutCounted(out, *name, 255)) return "the name \"" + name->substr(0, 40) + "...\" is longer than 255 bytes";
  }
  std::string error;
  if (!PutSection(out, payload.supportFiles, error) || !PutSection(out, payload.otherFiles, error)) return error;
  out.insert(out.end(), std::begin(shell::kTrailerCodes), std::end(shell::kTrailerCodes));
  PutU32(out, offset);
  // Checked on the finished size, since a runtime and streams that each fit can exceed the limit
  // together.
  if (out.size() > 0xFFFFFFFFu) return std::string("the update executable would be larger than 4 GiB");
  return out;
}

std::variant<PayloadIndex, std::string> ReadPayloadIndex(const platform::module::RandomAccess& file) {
  std::uint8_t trailer[kTrailerSize];
  // The size test comes first because the subtraction is unsigned and would wrap for a file
  // shorter than the trailer.
  const auto read = file.Size() >= kTrailerSize && file.ReadAt(file.Size() - kTrailerSize, trailer)
                        ? shell::ReadPayloadTrailer(trailer)
                        : std::nullopt;
  if (!read) return std::string("no payload: the file does not end with the payload trailer");
  // The trailer is left out of the readable range, so no entry can reach into it.
  const std::uint64_t end = file.Size() - kTrailerSize;
  const std::uint32_t offset = *read;
  if (offset > end) {
    return "damaged payload: it should begin at byte " + std::to_string(offset) + ", past the end of the data (" +
           std::to_string(end) + " bytes)";
  }
  PayloadIndex p;
  p.payloadOffset = offset;
  // From here the calls must follow the order in which AppendPayload wrote the parts, as each
  // starts where the one before left the cursor.
  PieceReader in(file, offset, end);
  if (!shell::ReadPayloadHeader(in, p)) return std::string("damaged payload: the header runs past the end of the payload");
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
  // Moves only the header part of index; its two lists of places stay intact for the copies below.
  static_cast<shell::PayloadHeader&>(p) = std::move(index);
  const auto copy = [file](std::vector<PayloadEntryPlace>& places, std::vector<PayloadEntry>& entries) {
    for (PayloadEntryPlace& place : places) {
      // Skip has already confirmed that each place lies before the trailer, which subspan needs
      // because it does no check of its own. The bytes are then copied, so the result does not
      // depend on file staying alive.
      const auto stream = file.subspan(static_cast<std::size_t>(place.offset), place.length);
      entries.push_back(PayloadEntry{std::move(place.name), {stream.begin(), stream.end()}});
    }
  };
  copy(index.supportFiles, p.supportFiles);
  copy(index.otherFiles, p.otherFiles);
  return exe;
}

}  // namespace tools::packer
