// Reading update files: the settings block, the header and the record tables, each bounded by the
// file's length.
#include "update/file/update_file.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "shell/paths/path_variables.h"

namespace update {

namespace {

// Always returns false, so that a reader can report and leave in one statement. The text is
// dropped when the caller passed no error object.
bool Fail(base::Error* error, std::string what) {
  if (error) error->message = std::move(what);
  return false;
}

// Sequential reads from one file, never past its end. Every read either delivers all it was asked
// for or fails.
class FileCursor {
 public:
  // Finds the length by seeking to the end, then puts the file back where it was. pos_ starts at 0
  // whatever that place is, so a reader must call Seek before its first Read or Skip.
  explicit FileCursor(fs::FileRef file) : file_(file) {
    const std::int32_t here = fs::FileSeek(file, 0, 1);
    length_ = fs::FileSeek(file, 0, 2);
    fs::FileSeek(file, here < 0 ? 0 : here, 0);
  }
  std::int64_t length() const { return length_; }
  bool Seek(std::uint32_t offset) {
    // An offset equal to the length is accepted; the next read of one byte or more then fails. A
    // negative length, left by a failed measurement, refuses every seek.
    if (length_ < 0 || offset > length_) return false;
    // The cast cannot turn negative, because offset is no larger than a length that itself came
    // from a 32-bit signed number.
    if (fs::FileSeek(file_, static_cast<std::int32_t>(offset), 0) != static_cast<std::int32_t>(offset)) return false;
    pos_ = offset;
    return true;
  }
  bool Read(void* out, std::uint32_t count) {
    // Compares with what is left, in 64-bit signed arithmetic, so a huge count cannot wrap round:
    // at position 100 of a 120-byte file, 20 bytes pass and 21 fail.
    if (length_ < 0 || count > length_ - pos_) return false;
    // After a short read pos_ no longer tells where the file stands. The readers here give up at
    // their first failure, so nothing relies on it afterwards.
    if (fs::FileRead(file_, out, static_cast<std::int32_t>(count)) != static_cast<std::int32_t>(count)) return false;
    pos_ += count;
    return true;
  }
  // The test against the remaining bytes comes first, so the sum stays within the file's length
  // and fits the cast.
  bool Skip(std::uint32_t count) { return count <= length_ - pos_ && Seek(static_cast<std::uint32_t>(pos_ + count)); }
  bool U8(std::uint8_t& v) { return Read(&v, 1); }
  bool U16(std::uint16_t& v) {
    std::uint8_t b[2];
    base::ByteReader field(b);
    // The order of the two calls matters: b must be filled from the file before field decodes it.
    return Read(b, 2) && field.ReadU16(v);
  }
  bool U32(std::uint32_t& v) {
    std::uint8_t b[4];
    base::ByteReader field(b);
    return Read(b, 4) && field.ReadU32(v);
  }
  // A counted string: a 16-bit length below 32,768, then that many bytes.
  bool String(std::string& out) {
    std::uint16_t n;
    // The length is judged before the resize, so a damaged one costs at most 32,767 bytes of
    // memory. When the bytes themselves are missing, out has already been resized and must not be
    // used.
    if (!U16(n) || n >= 0x8000) return false;
    out.resize(n);
    return n == 0 || Read(out.data(), n);
  }
  bool SkipString() {
    std::uint16_t n;
    return U16(n) && n < 0x8000 && (n == 0 || Skip(n));
  }

 private:
  fs::FileRef file_;
  std::int64_t length_ = -1;
  std::int64_t pos_ = 0;
};

// Tests the offset first, so that the subtraction cannot go below zero. In a 200-byte file, offset
// 150 allows a length up to 50, and offset 200 only a length of 0.
bool FitsInFile(std::uint32_t offset, std::uint32_t length, std::int64_t fileLength) {
  return offset <= fileLength && length <= fileLength - offset;
}

// Needs one byte more than the text for the NUL: 259 bytes fit in 260, and 260 are refused with
// room unchanged. The fill supplies the terminator and clears whatever a longer earlier text left.
bool KeepString(const std::string& value, std::array<char, kSettingsStringRoom>& room) {
  if (value.size() >= room.size()) return false;
  room.fill(0);
  std::copy(value.begin(), value.end(), room.begin());
  return true;
}

}  // namespace

std::optional<std::uint32_t> UpdateFileHeader::WordAt(std::int32_t headerOffset) const {
  if (headerOffset < 0 || headerOffset >= static_cast<std::int32_t>(kHeaderSize) || headerOffset % 4 != 0) {
    return std::nullopt;
  }
  // The order must stay that of the stored header, since the index is the offset divided by 4:
  // offset 24 gives word 6, dfCheckSum, and 32 gives word 8, oldForkTableLength.
  const std::uint32_t words[13] = {unused, oldRecordsOffset, oldRecordsLength, newRecordsOffset,
                                   newRecordsLength, dfLength, dfCheckSum, oldForkTableOffset,
                                   oldForkTableLength, newForkTableOffset, newForkTableLength,
                                   patchOffset, patchLength};
  return words[headerOffset / 4];
}

// The view ends at the first NUL, or at the array's end if there is none. It points into this
// record, so it must not outlive it.
std::string_view UpdateFileRecord::Extension() const {
  return {extension.data(), strnlen(extension.data(), extension.size())};
}

std::string_view NewFileRecord::FileName() const {
  return {fileName.data(), strnlen(fileName.data(), fileName.size())};
}

UpdateSettings& CurrentUpdateSettings() {
  // Made at the first call and shared from then on. A caller that holds the reference sees the
  // values change at the next successful ReadUpdateSettings.
  static UpdateSettings settings;
  return settings;
}

// The fixed-size records are read field by field from spans of exactly their size, so no read can
// fail.
UpdateFileHeader ParseUpdateFileHeader(std::span<const std::uint8_t, kHeaderSize> b) {
  base::ByteReader in(b);
  UpdateFileHeader h;
  // The pointers stand in file order, which is what assigns each word to its field. Thirteen words
  // of 4 bytes use up exactly the 52 of the span.
  for (std::uint32_t* word : {&h.unused, &h.oldRecordsOffset, &h.oldRecordsLength, &h.newRecordsOffset,
                              &h.newRecordsLength, &h.dfLength, &h.dfCheckSum, &h.oldForkTableOffset,
                              &h.oldForkTableLength, &h.newForkTableOffset, &h.newForkTableLength,
                              &h.patchOffset, &h.patchLength}) {
    in.ReadU32(*word);
  }
  return h;
}

// The fields add up to the record size: four 4-byte numbers, 256 bytes of extension and a 2-byte
// number make 274.
UpdateFileRecord ParseUpdateFileRecord(std::span<const std::uint8_t, kOldRecordSize> b) {
  base::ByteReader in(b);
  UpdateFileRecord r;
  base::Bytes extension;
  in.ReadU32(r.versionMS);
  in.ReadU32(r.versionLS);
  in.ReadU32(r.headChecksum);
  in.ReadU32(r.fileChecksum);
  in.ReadBytes(r.extension.size(), extension);
  std::copy(extension.begin(), extension.end(), r.extension.begin());
  // Forces a terminator: an extension that fills all 256 bytes loses its last one.
  r.extension.back() = 0;
  in.ReadI16(r.versionNumber);
  return r;
}

// The sizes add up to 550: 272 unused bytes, two 8-byte times, 256 bytes of name and three 2-byte
// numbers. As with the extension, the last byte of the name is overwritten by a NUL.
NewFileRecord ParseNewFileRecord(std::span<const std::uint8_t, kNewRecordSize> b) {
  base::ByteReader in(b);
  NewFileRecord r;
  base::Bytes unused, fileName;
  in.ReadBytes(r.unused.size(), unused);
  std::copy(unused.begin(), unused.end(), r.unused.begin());
  in.ReadU64(r.creationTime);
  in.ReadU64(r.lastWriteTime);
  in.ReadBytes(r.fileName.size(), fileName);
  std::copy(fileName.begin(), fileName.end(), r.fileName.begin());
  r.fileName.back() = 0;
  in.ReadU16(r.dosDate);
  in.ReadU16(r.dosTime);
  in.ReadI16(r.newIndex);
  return r;
}

// Unlike ReadUpdateSettings, this returns a block whose valid byte is 0, sets no 259-byte limit on
// strings and expands no path variables, so the caller gets the values as stored.
std::optional<SettingsBlock> ReadSettingsBlock(fs::FileRef file, std::uint32_t offset, base::Error* error) {
  FileCursor in(file);
  SettingsBlock s;
  // The return type is spelled out because a bare std::nullopt would give the lambda a type of its
  // own instead of the function's optional.
  const auto damaged = [&](const char* field) -> std::optional<SettingsBlock> {
    Fail(error, std::string("the settings block ends or is damaged at its field ") + field);
    return std::nullopt;
  };
  if (!in.Seek(offset)) {
    Fail(error, "the settings block lies past the end of the file");
    return std::nullopt;
  }
  // The reads must follow the stored order. Strings vary in length, so a field can be found only
  // by passing over all those before it.
  if (!in.U8(s.valid)) return damaged("valid");
  if (!in.U32(s.skipped)) return damaged("2");
  if (!in.String(s.newVersionPath)) return damaged("3");
  if (!in.String(s.oldVersionPaths)) return damaged("4");
  if (!in.U8(s.keepOldFile)) return damaged("keepOldFile");
  if (!in.U8(s.outputNaming)) return damaged("outputNaming");
  if (!in.String(s.outputName)) return damaged("outputName");
  if (!in.U8(s.creationTimeSource)) return damaged("creationTimeSource");
  if (!in.U8(s.writeTimeSource)) return damaged("writeTimeSource");
  if (!in.String(s.skipped10)) return damaged("10");
  if (!in.String(s.skipped11)) return damaged("11");
  if (!in.String(s.promptText)) return damaged("promptText");
  if (!in.U8(s.searchDisks)) return damaged("searchDisks");
  if (!in.U8(s.useOpenDialog)) return damaged("useOpenDialog");
  if (!in.U8(s.writeLog)) return damaged("writeLog");
  if (!in.U8(s.openFolder)) return damaged("openFolder");
  if (!in.String(s.searchFolder)) return damaged("searchFolder");
  return s;
}

bool ReadUpdateSettings(fs::FileRef file, base::Error* error) {
  FileCursor in(file);
  std::uint8_t signature[8];
  if (!in.Seek(0) || !in.Read(signature, 8) ||
      std::memcmp(signature, kSignature.data(), kSignature.size()) != 0) {
    return Fail(error, "the file does not begin with the signature TDPUNRAQ");
  }
  std::uint16_t major, minor;
  if (!in.U16(major) || !in.U16(minor) || major != kFormatMajor || minor != kFormatMinor) {
    return Fail(error, "the format numbers are not 4 and 1");
  }
  std::uint32_t settingsOffset;
  if (!in.U32(settingsOffset)) return Fail(error, "the file ends inside its first 16 bytes");

  // The skipped strings are passed over by seeking, the kept ones read; all of them are bounded
  // by the file, and a kept string must fit its buffer.
  if (!in.Seek(settingsOffset)) return Fail(error, "the settings block lies past the end of the file");
  std::uint8_t valid;
  if (!in.U8(valid)) return Fail(error, "the file ends before the settings block");
  if (valid == 0) return Fail(error, "the settings block is marked not valid");

  // Settings are gathered here and copied to the shared ones only after the last check, so a file
  // refused halfway leaves the previous settings as they were.
  UpdateSettings s;
  std::uint8_t byte;
  std::string text;
  // Widens a stored byte to the 16-bit setting, giving 0 to 255 and never a negative number.
  // Values without a meaning are not refused here.
  const auto field = [&](std::int16_t& out) {
    if (!in.U8(byte)) return false;
    out = byte;
    return true;
  };
  // Fails both for a string that leaves the file and for one too long for its buffer, which is why
  // the messages name both causes. text is scratch space, overwritten by each call.
  const auto kept = [&](std::array<char, kSettingsStringRoom>& room) {
    return in.String(text) && KeepString(text, room);
  };
  // Passes over the 32-bit field and the two path strings that ReadSettingsBlock returns as
  // skipped, newVersionPath and oldVersionPaths. Both functions walk the same layout, so a change
  // to one needs the same change in the other.
  if (!in.Skip(4) || !in.SkipString() || !in.SkipString() || !field(s.keepOldFile) ||
      !field(s.outputNaming)) {
    return Fail(error, "the settings block ends before its output naming");
  }
  if (!kept(s.outputName)) return Fail(error, "the settings' outputName is damaged or longer than 259 bytes");
  if (!field(s.creationTimeSource) || !field(s.writeTimeSource) || !in.SkipString() || !in.SkipString()) {
    return Fail(error, "the settings block ends before its prompt text");
  }
  if (!kept(s.promptText)) return Fail(error, "the settings' promptText is damaged or longer than 259 bytes");
  if (!field(s.searchDisks) || !field(s.useOpenDialog) || !field(s.writeLog) || !field(s.openFolder)) {
    return Fail(error, "the settings block ends before its search folder");
  }
  if (!kept(s.searchFolder)) return Fail(error, "the settings' searchFolder is damaged or longer than 259 bytes");
  if (s.searchFolder[0] != 0) shell::ExpandPathVariables(s.searchFolder, true);

  CurrentUpdateSettings() = s;
  in.Seek(kHeaderOffset);
  return true;
}

std::optional<std::uint32_t> ReadSettingsOffset(fs::FileRef file) {
  FileCursor in(file);
  std::uint32_t offset = 0;
  if (!in.Seek(12) || !in.U32(offset)) return std::nullopt;
  return offset;
}

bool ReadUpdateFileHeader(fs::FileRef file, UpdateFileHeader& header, base::Error* error) {
  FileCursor in(file);
  std::uint8_t bytes[kHeaderSize];
  if (!in.Seek(kHeaderOffset) || !in.Read(bytes, kHeaderSize)) {
    return Fail(error, "the file ends inside its header");
  }
  // Decoded into a local first: the caller's header is assigned only when every part fits, and
  // keeps its old contents on failure.
  const UpdateFileHeader h = ParseUpdateFileHeader(std::span<const std::uint8_t, kHeaderSize>(bytes));
  struct Part {
    const char* name;
    std::uint32_t offset, length;
  };
  const Part parts[] = {
      {"old-version table", h.oldRecordsOffset, h.oldRecordsLength},
      {"new-file table", h.newRecordsOffset, h.newRecordsLength},
      {"old fork table", h.oldForkTableOffset, h.oldForkTableLength},
      {"new fork table", h.newForkTableOffset, h.newForkTableLength},
      {"patch stream", h.patchOffset, h.patchLength},
  };
  // An absent part, of length 0, is checked too, so its offset must still not exceed the file's
  // length.
  for (const Part& part : parts) {
    if (!FitsInFile(part.offset, part.length, in.length())) {
      return Fail(error, std::string("the header's ") + part.name + " runs past the end of the file");
    }
  }
  header = h;
  return true;
}

namespace {

// Shared by both tables. kSize fixes the buffer and the span given to parse, so a parser for
// another record size does not compile.
template <typename Record, std::uint32_t kSize, typename Parse>
bool ReadTable(fs::FileRef file, std::uint32_t offset, std::uint32_t length, std::vector<Record>& out,
               std::size_t limit, Parse parse, const char* name, base::Error* error) {
  FileCursor in(file);
  out.clear();
  // Whole records only: 1,100 bytes of 274-byte records give 4, and the 4 bytes left over are
  // ignored. A length shorter than one record gives an empty table and success.
  const std::size_t count = std::min<std::size_t>(length / kSize, limit);
  if (!in.Seek(offset)) return Fail(error, std::string("the ") + name + " lies past the end of the file");
  std::uint8_t bytes[kSize];
  for (std::size_t i = 0; i < count; ++i) {
    // Checked again although ReadUpdateFileHeader tests the tables, because a caller may pass a
    // header from elsewhere. On failure out keeps the records read so far.
    if (!in.Read(bytes, kSize)) return Fail(error, std::string("the file ends inside the ") + name);
    out.push_back(parse(std::span<const std::uint8_t, kSize>(bytes)));
  }
  return true;
}

}  // namespace

bool ReadOldRecords(fs::FileRef file, const UpdateFileHeader& header, std::vector<UpdateFileRecord>& out,
                    std::size_t limit, base::Error* error) {
  return ReadTable<UpdateFileRecord, kOldRecordSize>(file, header.oldRecordsOffset, header.oldRecordsLength,
                                                     out, limit, ParseUpdateFileRecord, "old-version table", error);
}

bool ReadNewRecords(fs::FileRef file, const UpdateFileHeader& header, std::vector<NewFileRecord>& out,
                    std::size_t limit, base::Error* error) {
  return ReadTable<NewFileRecord, kNewRecordSize>(file, header.newRecordsOffset, header.newRecordsLength, out,
                                                  limit, ParseNewFileRecord, "new-file table", error);
}

}  // namespace update
