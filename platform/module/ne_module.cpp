// Parsing the NE header and resource table. See ne_module.h for the layout.
#include "platform/module/ne_module.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform::module {
namespace {

// Turns the bytes of an NE file into a NeModule whose resource entries have already been checked
// against the file, and answers lookups on it. ParseNeModule goes from the MZ stub to the NE
// header, then through the two name tables to the resource table, and returns an error at the
// first problem it meets. ReadId makes a ResourceId of the type and name words on the way. Named
// puts names into one form when an id is built, so Find can compare ids by plain equality through
// Matches. IdentifyExecutable shares the MZ step with the parser but looks only at the signature
// behind it.
constexpr std::size_t kMzHeaderSize = 0x40;
constexpr std::size_t kNeHeaderSize = 0x40;
constexpr std::uint16_t kNumberBit = 0x8000;

// The cast to unsigned char matters: names read from a file may hold bytes above 0x7F, and toupper
// is undefined for the negative values a signed char would give.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The offset is only read here, not checked, so callers must test it against the file size before
// following it. It means something only when the result is true.
bool ReadNewHeaderOffset(base::Bytes file, std::uint32_t& offset) {
  base::ByteReader reader(file);
  std::uint16_t magic;
  if (!reader.ReadU16(magic) || magic != 0x5A4D) return false;  // "MZ"
  return reader.Seek(0x3C) && reader.ReadU32(offset);
}

// A type or name word: a number with the high bit, else the offset of a counted string from the
// resource table's start.
base::Result<ResourceId> ReadId(base::Bytes file, std::size_t tableStart, std::uint16_t word, const char* what) {
  // Example: 0x8069 has the high bit set and becomes the number 0x69, which is 105.
  if (word & kNumberBit) return ResourceId(static_cast<std::uint16_t>(word & ~kNumberBit));
  base::ByteReader reader(file, 0);
  std::string name;
  // The reader spans the whole file, so the table's start is added to the word. The limit is the
  // end of the file, not the end of the table.
  if (!reader.Seek(tableStart + word) || !reader.ReadCountedString(name))
    return base::Error{std::string(what) + " name at resource-table offset " + std::to_string(word) +
                 " lies past the end of the file"};
  if (name.empty())
    return base::Error{std::string(what) + " name at resource-table offset " + std::to_string(word) + " is empty"};
  // Passing stored names through Named gives them the same form as the names callers look up. A
  // stored "#7" therefore becomes the number 7.
  return ResourceId::Named(name);
}

}  // namespace

std::string_view ResourceTypeName(std::uint16_t type) {
  // The enum has a fixed underlying type, so casting a number without an enumerator is well
  // defined; it matches no case and falls through to the empty view.
  switch (static_cast<ResourceType>(type)) {
    case ResourceType::kCursor: return "CURSOR";
    case ResourceType::kBitmap: return "BITMAP";
    case ResourceType::kIcon: return "ICON";
    case ResourceType::kMenu: return "MENU";
    case ResourceType::kDialog: return "DIALOG";
    case ResourceType::kString: return "STRING";
    case ResourceType::kFontDir: return "FONTDIR";
    case ResourceType::kFont: return "FONT";
    case ResourceType::kAccelerator: return "ACCELERATOR";
    case ResourceType::kRcData: return "RCDATA";
    case ResourceType::kGroupCursor: return "GROUP_CURSOR";
    case ResourceType::kGroupIcon: return "GROUP_ICON";
    case ResourceType::kVersion: return "VERSION";
    case ResourceType::kLanguage: return "LANGUAGE";
  }
  return {};
}

ResourceId ResourceId::Named(std::string_view name) {
  if (name.size() > 1 && name[0] == '#') {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), value);
    // The digits must run to the end and fit 16 bits. "#105" gives 105, while "#12a", "#70000" and
    // a lone "#" stay names.
    if (ec == std::errc() && end == name.data() + name.size() && value <= 0xFFFF)
      return ResourceId(static_cast<std::uint16_t>(value));
  }
  ResourceId id;
  id.isName_ = true;
  id.name_ = Upper(name);
  return id;
}

bool ResourceId::Matches(const ResourceId& other) const {
  // The kinds are compared first because a named id keeps number_ at 0; without this test the
  // number 0 would match it.
  if (isName_ != other.isName_) return false;
  return isName_ ? name_ == other.name_ : number_ == other.number_;
}

std::string ResourceId::ToString() const { return isName_ ? name_ : std::to_string(number_); }

// Scans in file order, so the first of several equal entries wins. The pointer leads into
// `resources` and is valid only while that vector is neither changed nor destroyed.
const ResourceEntry* NeModule::Find(const ResourceId& type, const ResourceId& name) const {
  auto it = std::find_if(resources.begin(), resources.end(), [&](const ResourceEntry& entry) {
    return entry.type.Matches(type) && entry.name.Matches(name);
  });
  return it == resources.end() ? nullptr : &*it;
}

ExecutableKind IdentifyExecutable(base::Bytes file) {
  std::uint32_t offset;
  if (!ReadNewHeaderOffset(file, offset)) return ExecutableKind::kNone;
  // Four bytes are needed because the PE test reads up to sig[3]. When `file` is just a first part
  // that ends before the new header, the answer is kDos.
  if (!base::FitsIn(offset, 4, file.size())) return ExecutableKind::kDos;
  const std::uint8_t* sig = file.data() + offset;
  if (sig[0] == 'N' && sig[1] == 'E') return ExecutableKind::kNe;
  if (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0) return ExecutableKind::kPe;
  return ExecutableKind::kDos;
}

base::Result<NeModule> ParseNeModule(base::Bytes file) {
  // This length covers the pointer at 0x3C, so a failure of ReadNewHeaderOffset below can only
  // mean a wrong signature.
  if (file.size() < kMzHeaderSize) return base::Error{"file too short for an MZ header"};
  std::uint32_t ne;
  if (!ReadNewHeaderOffset(file, ne)) return base::Error{"no MZ signature"};
  // Only the two signature bytes are required at first, so that a file of another kind is reported
  // as such and not as an NE header cut short.
  if (!base::FitsIn(ne, 2, file.size())) return base::Error{"NE header offset points past the end of the file"};
  if (file[ne] != 'N' || file[ne + 1] != 'E') {
    if (IdentifyExecutable(file) == ExecutableKind::kPe) return base::Error{"a 32-bit (PE) image, not an NE module"};
    return base::Error{"no NE signature at the new-header offset"};
  }
  // With 0x40 bytes present the field reads below cannot run out: the last one takes two bytes at
  // 0x3E and ends exactly at 0x40.
  if (!base::FitsIn(ne, kNeHeaderSize, file.size())) return base::Error{"NE header is cut short"};

  NeModule module;
  module.file = file;
  module.headerOffset = ne;
  base::ByteReader header(file.subspan(ne, kNeHeaderSize));
  std::uint16_t resourceTable = 0, residentNames = 0, nonResidentSize = 0;
  std::uint32_t nonResidentNames = 0;
  header.Seek(0x0C), header.ReadU16(module.flags);
  header.Seek(0x20), header.ReadU16(nonResidentSize);
  header.Seek(0x24), header.ReadU16(resourceTable);
  header.Seek(0x26), header.ReadU16(residentNames);
  header.Seek(0x2C), header.ReadU32(nonResidentNames);
  header.Seek(0x36), header.ReadU8(module.targetOs);
  header.Seek(0x3E), header.ReadU16(module.windowsVersion);

  base::ByteReader names(file);
  if (!names.Seek(std::size_t{ne} + residentNames) || !names.ReadCountedString(module.moduleName))
    return base::Error{"resident-name table lies past the end of the file"};
  // A size of zero means there is no such table: its offset is ignored and the description stays
  // empty.
  if (nonResidentSize != 0) {
    if (!base::FitsIn(nonResidentNames, nonResidentSize, file.size()))
      return base::Error{"non-resident-name table lies past the end of the file"};
    // The reader is confined to the table, so a description that runs past the stated size is
    // refused even if the file goes on.
    base::ByteReader table(file.subspan(nonResidentNames, nonResidentSize));
    if (!table.ReadCountedString(module.description)) return base::Error{"non-resident-name table is cut short"};
  }

  // A module whose resource table offset equals its resident-name table offset has no resources.
  if (resourceTable == residentNames) return module;

  std::size_t tableStart = std::size_t{ne} + resourceTable;
  base::ByteReader table(file);
  if (!table.Seek(tableStart) || !table.ReadU16(module.alignShift))
    return base::Error{"resource table lies past the end of the file"};
  // With a shift of at most 15 the largest product, 0xFFFF << 15 = 0x7FFF8000, fits the 32-bit
  // offset and length.
  if (module.alignShift > 15)
    return base::Error{"resource alignment shift " + std::to_string(module.alignShift) + " is too large"};

  // Each type block takes at least 8 bytes of the file, so this loop ends with the file at the latest.
  for (;;) {
    std::uint16_t typeWord, count;
    std::uint32_t reserved;
    if (!table.ReadU16(typeWord)) return base::Error{"resource type list has no end marker"};
    if (typeWord == 0) break;
    if (!table.ReadU16(count) || !table.ReadU32(reserved)) return base::Error{"resource type block is cut short"};
    auto type = ReadId(file, tableStart, typeWord, "resource type");
    if (!type) return base::Error{type.error()};
    // This check covers the 12 bytes of every entry in the block, which is why the inner loop need
    // not test its reads.
    if (std::size_t{count} * 12 > table.remaining())
      return base::Error{"resource type " + type->ToString() + " claims " + std::to_string(count) +
                   " entries, more than the file holds"};
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint16_t offsetUnits, lengthUnits, flags, idWord;
      table.ReadU16(offsetUnits), table.ReadU16(lengthUnits), table.ReadU16(flags), table.ReadU16(idWord);
      // Read only to move past the entry's last four bytes to the next one.
      table.ReadU32(reserved);
      auto name = ReadId(file, tableStart, idWord, "resource");
      if (!name) return base::Error{name.error()};
      // Example: with a shift of 4, offset word 0x20 gives byte 0x200, and length word 1 gives 16
      // bytes.
      ResourceEntry entry{*type, *name, static_cast<std::uint32_t>(offsetUnits) << module.alignShift,
                          static_cast<std::uint32_t>(lengthUnits) << module.alignShift, flags};
      // NeModule::Data calls subspan without a check of its own and depends on this one.
      if (!base::FitsIn(entry.offset, entry.length, file.size()))
        return base::Error{"resource " + type->ToString() + "/" + name->ToString() + " ends past the end of the file"};
      module.resources.push_back(std::move(entry));
    }
  }
  return module;
}

}  // namespace platform::module
