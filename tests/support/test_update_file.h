// For tests only: writes update files and difference streams field by field, so that each test
// names what it puts where. Independent of the update maker on purpose: the engine is checked
// against files written from the format alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tests {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutString(Bytes& b, const std::string& s) {
  Put16(b, static_cast<std::uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// Bits least significant first, as the difference stream takes them.
class DiffWriter {
 public:
  DiffWriter& Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1u << (bits_ % 8));
      ++bits_;
    }
    return *this;
  }
  DiffWriter& Literal(std::uint8_t value) { return Bits(0, 1).Bits(value, 8); }
  DiffWriter& NewCopy(std::uint32_t distance, std::uint32_t length) {
    return Bits(1, 1).Bits(1, 1).Bits(distance, 15).Bits(length, 8);
  }
  // A copy from old data in the smallest classes that hold the displacement and the length; each
  // patch is (gap, value).
  DiffWriter& OldCopy(std::int32_t displacement, std::uint32_t length,
                      const std::vector<std::pair<unsigned, std::uint8_t>>& patches = {}) {
    const std::uint32_t magnitude = displacement < 0 ? -displacement : displacement;
    const unsigned widthClass = magnitude <= 3 ? 0 : magnitude <= 1023 ? 1 : magnitude <= 32767 ? 2 : 3;
    const unsigned widthBits[4] = {2, 10, 15, 18};
    const unsigned lengthClass = length <= 7 ? 0 : length <= 15 ? 1 : length <= 31 ? 2 : 3;
    const unsigned lengthBits[4] = {3, 4, 5, 15};
    Bits(1, 1).Bits(0, 1).Bits(displacement > 0 ? 1 : 0, 1).Bits(widthClass, 2).Bits(magnitude, widthBits[widthClass]);
    Bits(lengthClass, 2).Bits(length, lengthBits[lengthClass]);
    Bits(patches.empty() ? 0 : 1, 1);
    if (!patches.empty()) {
      Bits(static_cast<std::uint32_t>(patches.size()), 8);
      for (const auto& [gap, value] : patches) {
        if (gap == 0) {
          Bits(0, 1);
        } else {
          Bits(1, 1).Bits(gap - 4, 5);
        }
      }
      for (const auto& [gap, value] : patches) Bits(value, 8);
    }
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  unsigned bits_ = 0;
};

struct OldForkEntry {
  std::uint16_t id;
  std::uint32_t mask;
  std::uint32_t checksum;
};
struct NewForkEntry {
  std::uint16_t id;
  std::uint32_t flags;
  std::uint32_t checksum;
  std::uint32_t offset;
  std::uint32_t size;
};
inline constexpr std::uint32_t kDf = 0x3C64663E;

inline Bytes OldForkTable(const std::vector<std::pair<std::uint32_t, std::vector<OldForkEntry>>>& groups) {
  Bytes b;
  Put16(b, static_cast<std::uint32_t>(groups.size()));
  for (const auto& [type, entries] : groups) {
    Put32(b, type);
    Put16(b, static_cast<std::uint32_t>(entries.size()));
    for (const OldForkEntry& e : entries) {
      Put16(b, e.id);
      Put32(b, e.mask);
      Put32(b, e.checksum);
    }
  }
  return b;
}

inline Bytes NewForkTable(const std::vector<std::pair<std::uint32_t, std::vector<NewForkEntry>>>& groups) {
  Bytes b;
  Put16(b, static_cast<std::uint32_t>(groups.size()));
  for (const auto& [type, entries] : groups) {
    Put32(b, type);
    Put16(b, static_cast<std::uint32_t>(entries.size()));
    for (const NewForkEntry& e : entries) {
      Put16(b, e.id);
      Put32(b, e.flags);
      Put32(b, e.checksum);
      Put32(b, e.offset);
      Put32(b, e.size);
    }
  }
  return b;
}

// Patch stream blocks.
inline void SequentialBlock(Bytes& stream, std::uint8_t flags, const Bytes& body) {
  stream.push_back(flags);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}
inline void KeyedBlock(Bytes& stream, std::uint8_t flags, std::uint32_t type, std::uint16_t id, const Bytes& body) {
  stream.push_back(flags);
  Put32(stream, type);
  Put16(stream, id);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}
inline void DifferenceBlock(Bytes& stream, std::uint8_t flags, std::uint32_t oldMask, const Bytes& body) {
  stream.push_back(flags);
  Put32(stream, oldMask);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}

struct OldVersion {
  std::uint32_t versionMS = 0, versionLS = 0, headChecksum = 0, fileChecksum = 0;
  std::string extension = ".bin";
  std::int16_t versionNumber = 0;
};
struct NewFile {
  std::string fileName = "NEW.BIN";
  std::int16_t newIndex = 0;
};

// A whole update file, parts back to back in the order of the header's fields, settings last.
struct UpdateFileBuilder {
  std::vector<OldVersion> olds;
  std::vector<NewFile> news{NewFile{}};
  std::uint32_t dfLength = 0;
  std::uint32_t dfCheckSum = 0;
  Bytes oldForkTable, newForkTable, patchStream;
  std::uint8_t valid = 1;
  std::string outputName, promptText, searchFolder;
  std::uint8_t searchDisks = 1, useOpenDialog = 0;
  std::uint16_t major = 4, minor = 1;

  Bytes Build() const {
    Bytes oldRecords, newRecords;
    for (const OldVersion& o : olds) {
      Put32(oldRecords, o.versionMS);
      Put32(oldRecords, o.versionLS);
      Put32(oldRecords, o.headChecksum);
      Put32(oldRecords, o.fileChecksum);
      Bytes ext(256, 0);
      std::copy(o.extension.begin(), o.extension.end(), ext.begin());
      oldRecords.insert(oldRecords.end(), ext.begin(), ext.end());
      Put16(oldRecords, static_cast<std::uint16_t>(o.versionNumber));
    }
    for (const NewFile& n : news) {
      Bytes record(550, 0);
      std::copy(n.fileName.begin(), n.fileName.end(), record.begin() + 288);
      record[548] = static_cast<std::uint8_t>(n.newIndex);
      record[549] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(n.newIndex) >> 8);
      newRecords.insert(newRecords.end(), record.begin(), record.end());
    }
    Bytes settings;
    settings.push_back(valid);
    Put32(settings, 0);
    PutString(settings, "C:\\BUILD\\NEW.BIN");
    PutString(settings, "C:\\BUILD\\OLD1.BIN\r\nC:\\BUILD\\OLD2.BIN");
    settings.push_back(0);  // keepOldFile
    settings.push_back(1);  // outputNaming
    PutString(settings, outputName);
    settings.push_back(0);
    settings.push_back(0);
    PutString(settings, "");
    PutString(settings, "");
    PutString(settings, promptText);
    settings.push_back(searchDisks);
    settings.push_back(useOpenDialog);
    settings.push_back(0);
    settings.push_back(0);
    PutString(settings, searchFolder);

    Bytes file(16 + 52, 0);
    const char* signature = "TDPUNRAQ";
    std::copy(signature, signature + 8, file.begin());
    std::uint32_t at = 68;
    auto place = [&](const Bytes& part) {
      const std::uint32_t offset = at;
      at += static_cast<std::uint32_t>(part.size());
      return offset;
    };
    const std::uint32_t oldOffset = place(oldRecords), newOffset = place(newRecords);
    const std::uint32_t oldForkOffset = place(oldForkTable), newForkOffset = place(newForkTable);
    const std::uint32_t patchOffset = place(patchStream), settingsOffset = place(settings);
    Bytes head;
    Put16(head, major);
    Put16(head, minor);
    Put32(head, settingsOffset);
    for (std::uint32_t v : {0u, oldOffset, static_cast<std::uint32_t>(oldRecords.size()), newOffset,
                            static_cast<std::uint32_t>(newRecords.size()), dfLength, dfCheckSum, oldForkOffset,
                            static_cast<std::uint32_t>(oldForkTable.size()), newForkOffset,
                            static_cast<std::uint32_t>(newForkTable.size()), patchOffset,
                            static_cast<std::uint32_t>(patchStream.size())}) {
      Put32(head, v);
    }
    std::copy(head.begin(), head.end(), file.begin() + 8);
    for (const Bytes* part : std::initializer_list<const Bytes*>{&oldRecords, &newRecords, &oldForkTable, &newForkTable, &patchStream, &settings}) {
      file.insert(file.end(), part->begin(), part->end());
    }
    return file;
  }
};

inline std::uint32_t TestCrc32(const Bytes& bytes) {
  std::uint32_t reg = 0xFFFFFFFF;
  for (const std::uint8_t b : bytes) {
    reg ^= b;
    for (int k = 0; k < 8; ++k) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
  }
  return reg ^ 0xFFFFFFFF;
}

// A compressed stream of one final stored block of at most 65,535 bytes: the block's header bits
// in a unit of their own, the length and its complement, the bytes; each 16-bit unit stored with
// its two bytes swapped.
inline Bytes StoredStream(const Bytes& data) {
  Bytes bytes = {0x01, 0x00};
  Put16(bytes, static_cast<std::uint32_t>(data.size()));
  Put16(bytes, ~static_cast<std::uint32_t>(data.size()) & 0xFFFF);
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (bytes.size() % 2 == 1) bytes.push_back(0);
  for (std::size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// A rebuild that a fork of size 0 could spoil: a keyed compressed block first fills the middle
// third of the new file, then one difference block fills the thirds before and after it, with a
// fork of size 0 at the middle's offset between them. The new file is the old one of 3,000 bytes
// with its middle third replaced. An update for old version 0, found with the open dialog.
struct ZeroSizeForkUpdate {
  Bytes old, next;
  UpdateFileBuilder builder;
};

inline ZeroSizeForkUpdate MakeZeroSizeForkUpdate() {
  ZeroSizeForkUpdate u;
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (int i = 0; i < 3000; ++i) u.old.push_back(next());
  u.next = u.old;
  Bytes middle;
  for (int i = 0; i < 1000; ++i) middle.push_back(next());
  std::copy(middle.begin(), middle.end(), u.next.begin() + 1000);

  UpdateFileBuilder& b = u.builder;
  OldVersion version;
  version.extension = ".EXE";
  version.headChecksum = TestCrc32(Bytes(u.old.begin(), u.old.begin() + 1024));
  version.fileChecksum = TestCrc32(u.old);
  b.olds = {version};
  b.news = {NewFile{"EDIT.EXE", 0}};
  b.dfLength = static_cast<std::uint32_t>(u.next.size());
  b.dfCheckSum = TestCrc32(u.next);
  b.oldForkTable = OldForkTable({{kDf, {{0, 1, 0}}}});
  // Kind 1 (the difference block's): ids 1, 2 (size 0) and 3; kind 3: id 4, the middle.
  b.newForkTable = NewForkTable({{kDf, {{1, 1, 0, 0, 1000}, {2, 1, 0, 1000, 0}, {3, 1, 0, 2000, 1000},
                                        {4, 3, 0, 1000, 1000}}}});
  KeyedBlock(b.patchStream, 0x11, kDf, 4, StoredStream(middle));
  DiffWriter diff;
  diff.OldCopy(0, 1000).OldCopy(1000, 1000);  // old bytes 0 to 999, then 2,000 to 2,999
  DifferenceBlock(b.patchStream, 0x09, 1, diff.bytes());
  b.searchDisks = 0;
  b.useOpenDialog = 1;
  return u;
}

}  // namespace tests
