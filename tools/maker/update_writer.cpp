// Serialising update files field by field.
#include "tools/maker/update_writer.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace tools::maker {

// Turns update records, settings and a patch stream into the bytes of an update file, with
// integers stored low byte first. FrameUpdateFile serialises the variable parts first, because the
// header needs their sizes, then assigns offsets and builds the bytes before and after the stream.
// WriteUpdateFile puts the stream between those two halves. The order in which offsets are
// assigned has to match the order in which the parts are appended.
void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

namespace {

void Put64(Bytes& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}
// Settings strings carry a 16-bit length below 32,768; longer text is cut.
void PutString(Bytes& out, const std::string& text) {
  // A text of 40,000 bytes is cut to 32,767, so its count is written as FF 7F. The cut is by bytes
  // and no terminator follows.
  const std::size_t n = std::min<std::size_t>(text.size(), 0x7FFF);
  Put16(out, static_cast<std::uint32_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// The fields have no tags, and each string moves whatever follows it, so a reader depends on
// exactly this order.
Bytes Settings(const update::SettingsBlock& s) {
  Bytes out;
  out.push_back(s.valid);
  Put32(out, s.skipped);
  PutString(out, s.newVersionPath);
  PutString(out, s.oldVersionPaths);
  out.push_back(s.keepOldFile);
  out.push_back(s.outputNaming);
  PutString(out, s.outputName);
  out.push_back(s.creationTimeSource);
  out.push_back(s.writeTimeSource);
  PutString(out, s.skipped10);
  PutString(out, s.skipped11);
  PutString(out, s.promptText);
  out.push_back(s.searchDisks);
  out.push_back(s.useOpenDialog);
  out.push_back(s.writeLog);
  out.push_back(s.openFolder);
  PutString(out, s.searchFolder);
  return out;
}

}  // namespace

UpdateFileFrame FrameUpdateFile(const UpdateFileContent& c, std::uint32_t patchStreamSize) {
  Bytes oldRecords, newRecords;
  for (const update::UpdateFileRecord& r : c.olds) {
    Put32(oldRecords, r.versionMS);
    Put32(oldRecords, r.versionLS);
    Put32(oldRecords, r.headChecksum);
    Put32(oldRecords, r.fileChecksum);
    oldRecords.insert(oldRecords.end(), r.extension.begin(), r.extension.end());
    Put16(oldRecords, static_cast<std::uint16_t>(r.versionNumber));
  }
  for (const update::NewFileRecord& r : c.news) {
    newRecords.insert(newRecords.end(), r.unused.begin(), r.unused.end());
    Put64(newRecords, r.creationTime);
    Put64(newRecords, r.lastWriteTime);
    newRecords.insert(newRecords.end(), r.fileName.begin(), r.fileName.end());
    Put16(newRecords, r.dosDate);
    Put16(newRecords, r.dosTime);
    Put16(newRecords, static_cast<std::uint16_t>(r.newIndex));
  }
  UpdateFileFrame frame;
  frame.tail = Settings(c.settings);

  std::uint32_t at = update::kHeaderOffset + update::kHeaderSize;
  // Returns the current offset and then advances past the part. If the header ends at S and the
  // old records take 60 bytes, they are placed at S and the new records at S + 60. An empty part
  // shares its offset with the part after it.
  const auto place = [&at](std::size_t size) {
    const std::uint32_t offset = at;
    at += static_cast<std::uint32_t>(size);
    return offset;
  };
  const auto size = [](const Bytes& b) { return static_cast<std::uint32_t>(b.size()); };
  const std::uint32_t oldOffset = place(oldRecords.size());
  const std::uint32_t newOffset = place(newRecords.size());
  const std::uint32_t oldForkOffset = place(c.oldForkTable.size());
  const std::uint32_t newForkOffset = place(c.newForkTable.size());
  const std::uint32_t patchOffset = place(patchStreamSize);
  const std::uint32_t settingsOffset = place(frame.tail.size());

  Bytes& out = frame.head;
  // The patch stream starts where the head ends, so the head has to come out exactly patchOffset
  // bytes long.
  out.reserve(patchOffset);
  for (const char letter : update::kSignature) out.push_back(static_cast<std::uint8_t>(letter));
  Put16(out, update::kFormatMajor);
  Put16(out, update::kFormatMinor);
  Put32(out, settingsOffset);
  for (std::uint32_t word : {0u, oldOffset, size(oldRecords), newOffset, size(newRecords), c.dfLength, c.dfCheckSum,
                             oldForkOffset, size(c.oldForkTable), newForkOffset, size(c.newForkTable), patchOffset,
                             patchStreamSize}) {
    Put32(out, word);
  }
  // Same order as the place calls above; swapping two parts here alone would make the header point
  // at the wrong data.
  for (const Bytes* part : std::initializer_list<const Bytes*>{&oldRecords, &newRecords, &c.oldForkTable, &c.newForkTable}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  return frame;
}

Bytes WriteUpdateFile(const UpdateFileContent& c) {
  UpdateFileFrame frame = FrameUpdateFile(c, static_cast<std::uint32_t>(c.patchStream.size()));
  Bytes& out = frame.head;
  out.insert(out.end(), c.patchStream.begin(), c.patchStream.end());
  out.insert(out.end(), frame.tail.begin(), frame.tail.end());
  // out is a reference into frame, so without std::move the return would copy the whole file.
  return std::move(out);
}

}  // namespace tools::maker
