// For tests only: writes update files and difference streams field by field, so that each test
// names what it puts where. Independent of the update maker on purpose: the engine is checked
// against files written from the format alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace patch::testing {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12. Bits above the
// sixteenth are dropped.
inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// A 16-bit byte count and then the bare characters, with no NUL after them; an empty string is
// just two zero bytes.
inline void PutString(Bytes& b, const std::string& s) {
  Put16(b, static_cast<std::uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// Bits least significant first, as the difference stream takes them.
class DiffWriter {
 public:
  // A fresh zero byte is appended whenever the bit count reaches a multiple of eight, so `back()`
  // is the byte being filled and only 1 bits need setting. Bits of `value` above `count` are
  // ignored. Literal(0x41) on an empty writer puts a 0 and then eight bits, giving 82 00.
  DiffWriter& Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1u << (bits_ % 8));
      ++bits_;
    }
    return *this;
  }
  DiffWriter& Literal(std::uint8_t value) { return Bits(0, 1).Bits(value, 8); }
  // Takes 25 bits: two 1 bits, 15 of distance and 8 of length. The second 1 is what tells it from
  // OldCopy, which writes a 0 there. A larger distance or length would lose its high bits.
  DiffWriter& NewCopy(std::uint32_t distance, std::uint32_t length) {
    return Bits(1, 1).Bits(1, 1).Bits(distance, 15).Bits(length, 8);
  }
  // A copy from old data in the smallest classes that hold the displacement and the length; each
  // patch is (gap, value).
  DiffWriter& OldCopy(std::int32_t displacement, std::uint32_t length,
                      const std::vector<std::pair<unsigned, std::uint8_t>>& patches = {}) {
    // The sign travels as a bit of its own, so only the magnitude is sized; a displacement of 0 is
    // written with sign bit 0.
    const std::uint32_t magnitude = displacement < 0 ? -displacement : displacement;
    // Each limit is the largest number its width holds, so 3 takes 2 bits and 4 already takes 10.
    // The last class has 18 bits, so the magnitude must not exceed 262143.
    const unsigned widthClass = magnitude <= 3 ? 0 : magnitude <= 1023 ? 1 : magnitude <= 32767 ? 2 : 3;
    const unsigned widthBits[4] = {2, 10, 15, 18};
    // Same scheme for the length: 7 fits in 3 bits, 8 needs 4, and anything above 31 takes 15,
    // which puts the ceiling at 32767.
    const unsigned lengthClass = length <= 7 ? 0 : length <= 15 ? 1 : length <= 31 ? 2 : 3;
    const unsigned lengthBits[4] = {3, 4, 5, 15};
    // Class numbers go ahead of the fields whose widths they select. OldCopy(-5, 10) without
    // patches writes 1, 0, sign 0, class 1 and 5 in 10 bits, then class 1, 10 in 4 bits and a 0
    // for no patches: 22 bits in all.
    Bits(1, 1).Bits(0, 1).Bits(displacement > 0 ? 1 : 0, 1).Bits(widthClass, 2).Bits(magnitude, widthBits[widthClass]);
    Bits(lengthClass, 2).Bits(length, lengthBits[lengthClass]);
    Bits(patches.empty() ? 0 : 1, 1);
    if (!patches.empty()) {
      // The count has 8 bits, so one copy carries at most 255 patches.
      Bits(static_cast<std::uint32_t>(patches.size()), 8);
      for (const auto& [gap, value] : patches) {
        // A gap of 0 costs a single bit. Any other is stored less 4 in 5 bits, so it must lie from
        // 4 to 35: 4 is written as 0 and 35 as 31.
        if (gap == 0) {
          Bits(0, 1);
        } else {
          Bits(1, 1).Bits(gap - 4, 5);
        }
      }
      // The values follow as a block after the last gap, in the same order, not interleaved with
      // the gaps.
      for (const auto& [gap, value] : patches) Bits(value, 8);
    }
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  // Counts every bit written so far, not just those in the last byte; its remainder by 8 is the
  // next free position.
  unsigned bits_ = 0;
};

// Takes 10 bytes in the table: the 16-bit id and two 32-bit words, packed without padding.
struct OldForkEntry {
  std::uint16_t id;
  std::uint32_t mask;
  std::uint32_t checksum;
};
// Takes 18 bytes in the table: the 16-bit id and four 32-bit words.
struct NewForkEntry {
  std::uint16_t id;
  std::uint32_t flags;
  std::uint32_t checksum;
  std::uint32_t offset;
  std::uint32_t size;
};
inline constexpr std::uint32_t kDf = 0x3C64663E;

// Groups and entries are written in the order given, neither sorted nor checked for duplicates.
// One group of two entries takes 2 + 4 + 2 + 2 * 10 = 28 bytes; no groups at all still leaves the
// 2-byte count.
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

// Laid out like the old table but with 18-byte entries, so one group with one entry takes 26
// bytes. Offsets and sizes are taken as given and not checked against each other.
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
  // The head is 5 bytes. The flags are not checked against this layout, so the caller must pass
  // ones that announce a block without a key.
  stream.push_back(flags);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}
// An 11-byte head: type and id stand between the flags and the length, which counts the body
// alone.
inline void KeyedBlock(Bytes& stream, std::uint8_t flags, std::uint32_t type, std::uint16_t id, const Bytes& body) {
  stream.push_back(flags);
  Put32(stream, type);
  Put16(stream, id);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}
// A 9-byte head, with the mask of old versions where a keyed block has its type and id.
inline void DifferenceBlock(Bytes& stream, std::uint8_t flags, std::uint32_t oldMask, const Bytes& body) {
  stream.push_back(flags);
  Put32(stream, oldMask);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}

// Becomes a 274-byte record: four 32-bit words, 256 bytes of extension and the 16-bit version
// number.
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
  // Written to the header as set, never computed from the other parts, so a test can state a wrong
  // checksum as easily as a right one.
  std::uint32_t dfLength = 0;
  std::uint32_t dfCheckSum = 0;
  Bytes oldForkTable, newForkTable, patchStream;
  std::uint8_t valid = 1;
  std::string outputName, promptText, searchFolder;
  std::uint16_t major = 4, minor = 1;

  Bytes Build() const {
    Bytes oldRecords, newRecords;
    for (const OldVersion& o : olds) {
      Put32(oldRecords, o.versionMS);
      Put32(oldRecords, o.versionLS);
      Put32(oldRecords, o.headChecksum);
      Put32(oldRecords, o.fileChecksum);
      // A fixed field padded with zeros; the extension must not exceed 256 bytes, or the copy
      // would run past it.
      Bytes ext(256, 0);
      std::copy(o.extension.begin(), o.extension.end(), ext.begin());
      oldRecords.insert(oldRecords.end(), ext.begin(), ext.end());
      Put16(oldRecords, static_cast<std::uint16_t>(o.versionNumber));
    }
    for (const NewFile& n : news) {
      // The name starts at byte 288 and the index fills the last two bytes, low byte first, which
      // leaves 260 bytes for the name. The rest stays zero.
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
    settings.push_back(1);  // searchDisks
    settings.push_back(0);
    settings.push_back(0);
    settings.push_back(0);
    PutString(settings, searchFolder);

    // Room for the 8-byte signature and the 60-byte head that follows it (2 + 2 + 4 + 13 * 4), 68
    // in all, where the first part begins.
    Bytes file(16 + 52, 0);
    const char* signature = "TDPUNRAQ";
    std::copy(signature, signature + 8, file.begin());
    std::uint32_t at = 68;
    // Only hands out offsets; the bytes are appended later. The calls must therefore run in the
    // same order as that final loop. With no old versions and one new file, the old records get
    // offset 68 and length 0, the new records 68 as well, and the old fork table 618.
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
    // The settings offset has gone in ahead of these words, without a length; the other parts each
    // give offset and then size. `dfCheckSum` lands at byte 40 of the file.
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

}  // namespace patch::testing
