// Walking a PE image to its version resource. See pe_image.h for the layout.
#include "platform/module/pe_image.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/byte_reader.h"

namespace platform::module {
namespace {

// Fetches the bytes of a PE image's version resource through RandomAccess, in small reads instead
// of loading the file. PeHeaderOffset decides whether the file is a PE image, for IsPeImage and
// ReadPeVersionResource alike. The latter collects the sections, maps the resource directory's RVA
// to a file position with MapRva, and calls FindEntry for the type, name and language levels in
// turn. Offsets inside the directory count from its start, but the final data entry holds an RVA,
// so MapRva is needed a second time.
constexpr std::uint32_t kVersionType = 16;
constexpr std::uint32_t kVersionId = 1;
constexpr std::uint32_t kMaxVersionSize = 1u << 20;  // real ones are a few kilobytes
// In an entry's offset word, this bit says that the other bits lead to a further directory; when
// it is clear they lead to a data entry.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

struct Section {
  std::uint32_t virtualSize, rva, rawSize, rawOffset;
};

// Where an RVA lies in the file, and how many of the section's raw bytes follow it.
struct FileRange {
  std::uint64_t offset;
  std::uint64_t available;
};

// Example: a section with rva 0x2000, rawSize 0x400 and rawOffset 0x600 maps RVA 0x2010 to offset
// 0x610 with 0x3F0 bytes available, provided the file is long enough.
std::optional<FileRange> MapRva(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t fileSize) {
  for (const Section& s : sections) {
    // Either size may be the larger: raw data can be padded beyond the virtual size, and the
    // virtual size can exceed the raw data.
    std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
    // Testing rva < s.rva first keeps the unsigned subtraction from wrapping round.
    if (rva < s.rva || rva - s.rva >= extent) continue;
    std::uint64_t delta = rva - s.rva;
    if (delta >= s.rawSize) return std::nullopt;  // in the section's zero-filled tail: not in the file
    std::uint64_t offset = std::uint64_t{s.rawOffset} + delta;
    if (offset >= fileSize) return std::nullopt;
    return FileRange{offset, std::min<std::uint64_t>(s.rawSize - delta, fileSize - offset)};
  }
  return std::nullopt;
}

bool ReadU16At(const RandomAccess& file, std::uint64_t offset, std::uint16_t& out) {
  std::array<std::uint8_t, 2> b;
  // The reader only refers to `b`, so it may be made before ReadAt fills the array; the && keeps
  // the two reads in order.
  base::ByteReader field(b);
  return file.ReadAt(offset, b) && field.ReadU16(out);
}

bool ReadU32At(const RandomAccess& file, std::uint64_t offset, std::uint32_t& out) {
  std::array<std::uint8_t, 4> b;
  base::ByteReader field(b);
  return file.ReadAt(offset, b) && field.ReadU32(out);
}

bool PeHeaderOffset(const RandomAccess& file, std::uint32_t& offset) {
  std::uint16_t mz;
  std::uint32_t signature;
  // The order matters, as each read relies on the one before. `offset` may be written even when
  // the result is false, as for a DOS program.
  return ReadU16At(file, 0, mz) && mz == 0x5A4D && ReadU32At(file, 0x3C, offset) &&
         ReadU32At(file, offset, signature) && signature == 0x00004550;  // "PE\0\0"
}

// Finds the entry for `id` in the directory at `dirOffset` of the resource table, or, when `id` is
// unset, takes the first entry. Returns the entry's offset word.
base::Result<std::uint32_t> FindEntry(const RandomAccess& file, FileRange table, std::uint32_t dirOffset,
                                std::optional<std::uint32_t> id, const char* level) {
  std::uint16_t named, numbered;
  // A directory starts with 16 bytes, with the two entry counts at 12 and 14. Offsets are held to
  // the bytes left in the section, not just to the file.
  if (!base::FitsIn(dirOffset, 16, table.available) || !ReadU16At(file, table.offset + dirOffset + 12, named) ||
      !ReadU16At(file, table.offset + dirOffset + 14, numbered))
    return base::Error{std::string("resource directory for the ") + level + " lies outside the resource section"};
  std::uint64_t count = std::uint64_t{named} + numbered;
  if (!base::FitsIn(std::uint64_t{dirOffset} + 16, count * 8, table.available))
    return base::Error{std::string("resource directory for the ") + level + " has more entries than the section holds"};
  // Named entries come first; ids follow in ascending order. Only ids are wanted here.
  for (std::uint64_t i = id ? named : 0; i < count; ++i) {
    std::uint64_t at = table.offset + dirOffset + 16 + i * 8;
    std::uint32_t entryId, target;
    if (!ReadU32At(file, at, entryId) || !ReadU32At(file, at + 4, target)) break;
    // The word is returned as stored, with the subdirectory bit still in it, so the caller must
    // test and clear that bit.
    if (!id || entryId == *id) return target;
  }
  return base::Error{std::string("no version resource (no ") + level + " entry)"};
}

}  // namespace

bool IsPeImage(const RandomAccess& file) {
  std::uint32_t offset;
  return PeHeaderOffset(file, offset);
}

base::Result<std::vector<std::uint8_t>> ReadPeVersionResource(const RandomAccess& file) {
  std::uint32_t pe;
  if (!PeHeaderOffset(file, pe)) return base::Error{"not a PE image"};
  std::uint16_t sectionCount, optionalSize, magic;
  // Offsets count from the signature: 4 bytes of it and 20 of file header put the optional header,
  // which begins with its magic, at 24.
  if (!ReadU16At(file, std::uint64_t{pe} + 6, sectionCount) || !ReadU16At(file, std::uint64_t{pe} + 20, optionalSize) ||
      !ReadU16At(file, std::uint64_t{pe} + 24, magic))
    return base::Error{"PE headers are cut short"};
  const std::uint64_t optional = std::uint64_t{pe} + 24;
  std::uint32_t directoryCountAt;
  // 0x10B marks PE32 and 0x20B PE32+, whose wider fields push the directory count from 92 to 108.
  if (magic == 0x10B) {
    directoryCountAt = 92;
  } else if (magic == 0x20B) {
    directoryCountAt = 108;
  } else {
    return base::Error{"PE optional header has unknown magic " + std::to_string(magic)};
  }
  std::uint32_t directoryCount, resourceRva;
  // The optional header must reach past the third directory entry, the resource one. For PE32 that
  // takes 92 + 4 + 24 = 120 bytes.
  if (optionalSize < directoryCountAt + 4 + 3 * 8 || !ReadU32At(file, optional + directoryCountAt, directoryCount))
    return base::Error{"no version resource (no resource directory)"};
  if (directoryCount < 3) return base::Error{"no version resource (no resource directory)"};
  // Skips the count and the first two directory entries, which lands on byte 112 of a PE32
  // optional header.
  const std::uint64_t resourceEntry = optional + directoryCountAt + 4 + 2 * 8;
  if (!ReadU32At(file, resourceEntry, resourceRva)) return base::Error{"PE headers are cut short"};
  if (resourceRva == 0) return base::Error{"no version resource (no resource directory)"};

  std::vector<Section> sections;
  // The section table follows the optional header at its stated size, which varies between images.
  const std::uint64_t sectionTable = optional + optionalSize;
  if (!base::FitsIn(sectionTable, std::uint64_t{sectionCount} * 40, file.Size()))
    return base::Error{"PE section table is cut short"};
  sections.reserve(sectionCount);
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    std::array<std::uint8_t, 40> raw;
    file.ReadAt(sectionTable + std::uint64_t{i} * 40, raw);
    // Wrapping the 40 bytes lets ReadU32At serve for a header in memory as it does for the file.
    SpanAccess header(raw);
    Section s{};
    ReadU32At(header, 8, s.virtualSize), ReadU32At(header, 12, s.rva), ReadU32At(header, 16, s.rawSize);
    ReadU32At(header, 20, s.rawOffset);
    sections.push_back(s);
  }

  auto table = MapRva(sections, resourceRva, file.Size());
  if (!table) return base::Error{"PE resource directory lies outside every section's file data"};

  auto typeEntry = FindEntry(file, *table, 0, kVersionType, "type");
  if (!typeEntry) return base::Error{typeEntry.error()};
  if (!(*typeEntry & kSubdirectoryBit)) return base::Error{"PE resource type 16 is not a directory"};
  auto nameEntry = FindEntry(file, *table, *typeEntry & ~kSubdirectoryBit, kVersionId, "name");
  if (!nameEntry) return base::Error{nameEntry.error()};
  if (!(*nameEntry & kSubdirectoryBit)) return base::Error{"PE resource 16/1 is not a directory"};
  // No language is asked for, so the first entry is taken, whichever language it is.
  auto languageEntry = FindEntry(file, *table, *nameEntry & ~kSubdirectoryBit, std::nullopt, "language");
  if (!languageEntry) return base::Error{languageEntry.error()};
  if (*languageEntry & kSubdirectoryBit) return base::Error{"PE resource 16/1 nests deeper than three levels"};

  std::uint32_t dataRva, dataSize;
  // A data entry takes 16 bytes, with the RVA first and the size after it.
  if (!base::FitsIn(*languageEntry, 16, table->available) || !ReadU32At(file, table->offset + *languageEntry, dataRva) ||
      !ReadU32At(file, table->offset + *languageEntry + 4, dataSize))
    return base::Error{"PE version resource entry lies outside the resource section"};
  // The size comes from the file, so it is capped before a buffer of that size is allocated.
  if (dataSize > kMaxVersionSize) return base::Error{"PE version resource claims " + std::to_string(dataSize) + " bytes"};
  auto data = MapRva(sections, dataRva, file.Size());
  // The data must lie within the raw bytes of a single section; it may not run on into the next.
  if (!data || dataSize > data->available) return base::Error{"PE version resource data lies outside its section"};
  std::vector<std::uint8_t> bytes(dataSize);
  if (!file.ReadAt(data->offset, bytes)) return base::Error{"PE version resource could not be read"};
  return bytes;
}

}  // namespace platform::module
