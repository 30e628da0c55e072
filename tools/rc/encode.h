// Encoding resources into the bytes a 16-bit module stores: the inverse of the readers in
// platform/module, taking the same structs they return, so that what the compiler writes can be
// compared field by field with what the reader reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/module/dialog_template.h"
#include "platform/module/icon.h"
#include "platform/module/string_table.h"
#include "platform/module/version_info.h"

namespace tools::rc {

using base::Result;

// Fails when a string is longer than its one-byte count allows (255 characters).
Result<std::vector<std::uint8_t>> EncodeStringBlock(const platform::module::StringBlock& block);

// Fails when the template has more than 255 items or a text holds a NUL.
Result<std::vector<std::uint8_t>> EncodeDialogTemplate(const platform::module::DialogTemplate& dialog);

std::vector<std::uint8_t> EncodeIconGroup(const platform::module::IconGroup& group);

// A version block to write in the 16-bit layout. Text values are written with their NUL.
struct VersionNode {
  std::string key;
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;
};

// The root's value is normally the 52-byte fixed record (EncodeFixedFileInfo). Fails when a block
// grows past the 16-bit length field.
Result<std::vector<std::uint8_t>> EncodeVersionInfo16(const VersionNode& root);
std::vector<std::uint8_t> EncodeFixedFileInfo(const platform::module::FixedFileInfo& info);

}  // namespace tools::rc
