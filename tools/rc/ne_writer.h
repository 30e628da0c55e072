// Writing NE resource-only modules: an MZ stub, an NE header with no segments and no entry points,
// the resource table, the name tables, and the resources' data, each padded to the alignment unit.
//
// Facts that a reader like `wrestool` relies on and that the layout below keeps: the resident-name
// table comes after the resource table (the reader takes the distance between them as the resource
// table's size), the type list ends with a zero word, names follow it, and lengths count whole
// alignment units. Icon images are padded so that the size an icon group records for an image
// equals the padded length the resource table gives for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/module/ne_module.h"

namespace tools::rc {

struct NeResource {
  platform::module::ResourceId type{0};
  platform::module::ResourceId name{0};
  std::vector<std::uint8_t> data;
  std::uint16_t flags =
      platform::module::kResourceMoveable | platform::module::kResourcePure | platform::module::kResourceDiscardable;
};

struct NeModuleSpec {
  std::string moduleName;             // resident-name table; upper case by convention, at most 255 bytes
  std::string description;            // non-resident-name table
  std::vector<NeResource> resources;  // grouped by type when written, in order of first appearance
};

// The alignment unit of the data written (1 << shift): small files keep the customary 16 bytes.
inline constexpr std::uint16_t kDefaultAlignShift = 4;

// Rounds a resource size up to what the module will store for it with `shift`.
constexpr std::uint32_t PaddedSize(std::uint32_t size, std::uint16_t shift) {
  std::uint32_t unit = 1u << shift;
  return (size + unit - 1) / unit * unit;
}

base::Result<std::vector<std::uint8_t>> WriteNeModule(const NeModuleSpec& spec);

}  // namespace tools::rc
