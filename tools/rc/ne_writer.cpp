// The NE module writer. See ne_writer.h, and platform/module/ne_module.h for the layout.
#include "tools/rc/ne_writer.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "tools/rc/byte_writer.h"

namespace tools::rc {

using base::Error;
using platform::module::ResourceId;

namespace {

constexpr std::size_t kNeHeaderAt = 0x80;

// A DOS program that says what the file is and ends with status 1:
//   push cs / pop ds / mov dx, message / mov ah, 9 / int 21h / mov ax, 4C01h / int 21h
constexpr std::uint8_t kStubCode[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                      0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
constexpr std::string_view kStubMessage = "This file is a resource library for Windows.\r\n$";

void WriteMzStub(ByteWriter& out) {
  const std::size_t imageSize = 0x40 + sizeof kStubCode + kStubMessage.size();
  out.U16(0x5A4D);                                               // "MZ"
  out.U16(static_cast<std::uint16_t>(imageSize % 512));          // bytes on the last page
  out.U16(static_cast<std::uint16_t>((imageSize + 511) / 512));  // pages
  out.U16(0);                                                    // relocations
  out.U16(4);                                                    // header paragraphs
  out.U16(0);                                                    // minimum extra paragraphs
  out.U16(0xFFFF);                                               // maximum extra paragraphs
  out.U16(0);                                                    // initial SS
  out.U16(0xB8);                                                 // initial SP
  out.U16(0);                                                    // checksum
  out.U16(0);                                                    // initial IP
  out.U16(0);                                                    // initial CS
  out.U16(0x40);                                                 // relocation table: marks a new executable
  out.U16(0);                                                    // overlay
  while (out.size() < 0x3C) out.U8(0);
  out.U32(kNeHeaderAt);
  out.Bytes(kStubCode);
  out.Text(kStubMessage);
  while (out.size() < kNeHeaderAt) out.U8(0);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> WriteNeModule(const NeModuleSpec& spec) {
  if (spec.moduleName.size() > 255 || spec.description.size() > 255)
    return Error{"module name or description longer than 255"};

  // Group by type, keeping the order of first appearance.
  std::vector<std::vector<const NeResource*>> groups;
  for (const NeResource& r : spec.resources) {
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.front()->type.Matches(r.type); });
    if (it == groups.end()) {
      groups.push_back({&r});
    } else {
      it->push_back(&r);
    }
  }
  for (const auto& group : groups) {
    if (group.size() > 0xFFFF) return Error{"too many resources of type " + group.front()->type.ToString()};
  }

  ByteWriter out;
  WriteMzStub(out);
  const std::size_t ne = out.size();
  out.bytes().resize(ne + 0x40, 0);  // the header, filled in at the end

  // Resource table, with names collected in a string area after the type list.
  const std::size_t resourceTable = out.size();
  std::map<std::string, std::size_t> nameOffsets;  // name -> offset from the table's start
  std::vector<std::pair<std::size_t, std::string>> namePatches;
  std::vector<std::pair<std::size_t, const NeResource*>> dataPatches;
  auto idWord = [&](const ResourceId& id) -> std::uint16_t {
    if (id.IsNumber()) return static_cast<std::uint16_t>(0x8000 | id.number());
    namePatches.emplace_back(out.size(), Upper(id.name()));
    return 0;
  };
  out.U16(0);  // alignment shift, patched once the tables' size is known
  for (const auto& group : groups) {
    out.U16(idWord(group.front()->type));
    out.U16(static_cast<std::uint16_t>(group.size()));
    out.U32(0);
    for (const NeResource* r : group) {
      dataPatches.emplace_back(out.size(), r);
      out.U16(0);  // offset, patched
      out.U16(0);  // length, patched
      out.U16(r->flags);
      out.U16(idWord(r->name));
      out.U32(0);
    }
  }
  out.U16(0);
  for (auto& [at, name] : namePatches) {
    auto [it, added] = nameOffsets.emplace(name, out.size() - resourceTable);
    if (added) {
      if (name.size() > 255) return Error{"resource name " + name + " is longer than 255"};
      out.U8(static_cast<std::uint8_t>(name.size()));
      out.Text(name);
    }
    if (it->second > 0x7FFF) return Error{"resource names take too much room"};
    out.PatchU16(at, static_cast<std::uint16_t>(it->second));
  }
  out.U8(0);

  const std::size_t residentNames = out.size();
  out.U8(static_cast<std::uint8_t>(spec.moduleName.size()));
  out.Text(spec.moduleName);
  out.U16(0);
  out.U8(0);
  const std::size_t moduleRefs = out.size();  // none
  const std::size_t importedNames = out.size();
  out.U8(0);
  const std::size_t entryTable = out.size();
  out.U16(0);
  const std::size_t nonResidentNames = out.size();
  out.U8(static_cast<std::uint8_t>(spec.description.size()));
  out.Text(spec.description);
  out.U16(0);
  out.U8(0);
  const std::size_t nonResidentSize = out.size() - nonResidentNames;
  if (out.size() - ne > 0xFFFF) return Error{"module tables too large"};

  // The smallest shift (at least the customary 4) whose units address every resource and length.
  std::uint16_t shift = kDefaultAlignShift;
  for (;; ++shift) {
    if (shift > 15) return Error{"resources too large for an NE module"};
    std::uint64_t unitSize = std::uint64_t{1} << shift, at = (out.size() + unitSize - 1) / unitSize * unitSize;
    bool fits = true;
    for (auto& [patch, r] : dataPatches) {
      std::uint64_t padded = (r->data.size() + unitSize - 1) / unitSize * unitSize;
      fits = fits && (at >> shift) <= 0xFFFF && (padded >> shift) <= 0xFFFF;
      at += padded;
    }
    if (fits) break;
  }
  out.PatchU16(resourceTable, shift);

  // Data, each resource padded to whole units.
  const std::size_t unit = std::size_t{1} << shift;
  out.PadTo(unit);
  for (auto& [at, r] : dataPatches) {
    std::size_t offset = out.size();
    out.Bytes(r->data);
    out.PadTo(unit);
    std::size_t units = (out.size() - offset) >> shift;
    if ((offset >> shift) > 0xFFFF || units > 0xFFFF) return Error{"resources too large for an NE module"};
    out.PatchU16(at, static_cast<std::uint16_t>(offset >> shift));
    out.PatchU16(at + 2, static_cast<std::uint16_t>(units));
  }

  auto rel = [ne](std::size_t at) { return static_cast<std::uint16_t>(at - ne); };
  ByteWriter header;
  header.U16(0x454E);          // "NE"
  header.U8(5), header.U8(0);  // linker version
  header.U16(rel(entryTable)), header.U16(2);
  header.U32(0);                                // file checksum
  header.U16(0x8000);                           // a library, without data segments
  header.U16(0), header.U16(0), header.U16(0);  // automatic data segment, heap, stack
  header.U32(0), header.U32(0);                 // CS:IP, SS:SP
  header.U16(0), header.U16(0);                 // segments, module references
  header.U16(static_cast<std::uint16_t>(nonResidentSize));
  header.U16(rel(resourceTable));  // segment table (empty) sits where resources begin
  header.U16(rel(resourceTable)), header.U16(rel(residentNames));
  header.U16(rel(moduleRefs)), header.U16(rel(importedNames));
  header.U32(static_cast<std::uint32_t>(nonResidentNames));
  header.U16(0);      // movable entry points
  header.U16(shift);  // segment alignment
  header.U16(0);      // resource segments
  header.U8(2);       // target: Windows
  header.U8(0);
  header.U16(0), header.U16(0), header.U16(0);  // fast-load area, minimum code swap area
  header.U16(0x030A);                           // Windows 3.10
  std::copy(header.bytes().begin(), header.bytes().end(), out.bytes().begin() + static_cast<std::ptrdiff_t>(ne));
  return out.Take();
}

}  // namespace tools::rc
