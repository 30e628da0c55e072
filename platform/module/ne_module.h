// The NE ("new executable") format of 16-bit Windows modules, read from a byte span.
//
// Only what a resource user needs is read: the MZ stub's pointer to the NE header, the header's
// table offsets, the module name and description, and the resource table. Segments, entry points and
// imports are not looked at: nothing here runs code. Every offset and count is checked against the
// file when the module is parsed, so that a NeModule that exists can be used without further checks.
//
// File layout (all numbers little-endian):
//   0x00 "MZ" ... 0x3C  u32 offset of the NE header (from the file's start)
//   NE header, offsets below relative to its start unless noted:
//   0x00 "NE"        0x0C u16 flags (0x8000 library)   0x24 u16 resource table
//   0x26 u16 resident-name table     0x2C u32 non-resident-name table (from the file's start)
//   0x20 u16 non-resident-name table size     0x36 u8 target OS (2 = Windows)   0x3E u16 Windows version
//   Resource table: u16 alignment shift, then type blocks, ended by a zero type word:
//     u16 type (0x8000 | number, or the offset of a name from the table's start), u16 count,
//     u32 reserved, then `count` 12-byte entries: u16 offset and u16 length (both in units of
//     1 << shift bytes), u16 flags, u16 id (0x8000 | number, or a name offset), u32 reserved.
//   Names are counted strings (one length byte) after the type list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "base/result.h"

namespace platform::module {

// Resource types by number, as modules store them.
enum class ResourceType : std::uint16_t {
  kCursor = 1,
  kBitmap = 2,
  kIcon = 3,
  kMenu = 4,
  kDialog = 5,
  kString = 6,
  kFontDir = 7,
  kFont = 8,
  kAccelerator = 9,
  kRcData = 10,
  kGroupCursor = 12,
  kGroupIcon = 14,
  kVersion = 16,
  kLanguage = 255,  // our language libraries' two-byte language code (0x0409 for English)
};

// The conventional name of a numbered type ("STRING", "GROUP_ICON"); empty for other numbers.
std::string_view ResourceTypeName(std::uint16_t type);

// A resource type or name: a number, or a name (NE modules store names in upper case and Windows
// compares them without regard to case).
class ResourceId {
 public:
  ResourceId(std::uint16_t number) : number_(number) {}  // NOLINT: implicit, FindResource(m, 6, 1)
  ResourceId(ResourceType type) : number_(static_cast<std::uint16_t>(type)) {}  // NOLINT
  // A name; "#123" means the number 123, as Windows reads it.
  static ResourceId Named(std::string_view name);

  bool IsNumber() const { return !isName_; }
  std::uint16_t number() const { return number_; }
  const std::string& name() const { return name_; }

  bool Matches(const ResourceId& other) const;
  // "105" or "NAME".
  std::string ToString() const;

 private:
  ResourceId() = default;
  bool isName_ = false;
  std::uint16_t number_ = 0;
  std::string name_;
};

// Flags of a resource entry.
inline constexpr std::uint16_t kResourceMoveable = 0x0010;
inline constexpr std::uint16_t kResourcePure = 0x0020;
inline constexpr std::uint16_t kResourcePreload = 0x0040;
inline constexpr std::uint16_t kResourceDiscardable = 0x1000;

struct ResourceEntry {
  ResourceId type{0};
  ResourceId name{0};
  std::uint32_t offset = 0;  // from the file's start, already multiplied out of alignment units
  std::uint32_t length = 0;  // in bytes; a whole number of alignment units, so it includes padding
  std::uint16_t flags = 0;
};

// A parsed module. It points into the bytes it was parsed from, which must outlive it.
struct NeModule {
  base::Bytes file;
  std::uint32_t headerOffset = 0;
  std::uint16_t flags = 0;               // 0x8000: a library
  std::uint8_t targetOs = 0;             // 2: Windows
  std::uint16_t windowsVersion = 0;      // expected Windows version, 0x030A for 3.10
  std::uint16_t alignShift = 0;          // resource data alignment: 1 << alignShift bytes
  std::string moduleName;                // first entry of the resident-name table
  std::string description;               // first entry of the non-resident-name table, may be empty
  std::vector<ResourceEntry> resources;  // in file order

  bool IsLibrary() const { return (flags & 0x8000) != 0; }
  const ResourceEntry* Find(const ResourceId& type, const ResourceId& name) const;
  // The resource's bytes, padding included.
  base::Bytes Data(const ResourceEntry& entry) const { return file.subspan(entry.offset, entry.length); }
};

// What a file is by its headers: kNone without an MZ header, kDos for an MZ header whose new-header
// pointer leads to no NE or PE signature. `file` may be just the first part of the file.
enum class ExecutableKind { kNone, kDos, kNe, kPe };
ExecutableKind IdentifyExecutable(base::Bytes file);

// Parses a whole NE file. Fails with a message naming the first problem found.
base::Result<NeModule> ParseNeModule(base::Bytes file);

}  // namespace platform::module
