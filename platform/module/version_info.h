// Version resources (VERSION, type 16), in the 16-bit layout of NE modules and the 32-bit layout
// of PE images.
//
// A version resource is a tree of blocks. Every block starts with its total length (children
// included) and the length of its value, then a key, then the value, then its children; key, value
// and each child begin on a 4-byte boundary from the resource's start.
//   16-bit block: u16 length, u16 value length (bytes), key as 8-bit text with NUL, value, children
//   32-bit block: u16 length, u16 value length (16-bit units for text, bytes for binary),
//                 u16 type (1 text, 0 binary), key as UTF-16 with a zero unit, value, children
// The root's key is "VS_VERSION_INFO" and its value the 52-byte fixed record (VS_FIXEDFILEINFO).
// Below it: "StringFileInfo" with one block per language holding text values ("FileVersion", ...)
// and "VarFileInfo" with the binary "Translation" list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "base/result.h"

namespace platform::module {

// The fixed record; fields in file order.
struct FixedFileInfo {
  static constexpr std::uint32_t kSignature = 0xFEEF04BD;
  std::uint32_t signature = kSignature;
  std::uint32_t strucVersion = 0x00010000;
  std::uint32_t fileVersionMS = 0;  // high 16 bits: major, low: minor
  std::uint32_t fileVersionLS = 0;  // high 16 bits: release, low: build
  std::uint32_t productVersionMS = 0;
  std::uint32_t productVersionLS = 0;
  std::uint32_t fileFlagsMask = 0;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0;
  std::uint32_t fileType = 0;
  std::uint32_t fileSubtype = 0;
  std::uint32_t fileDateMS = 0;
  std::uint32_t fileDateLS = 0;
};
inline constexpr std::size_t kFixedFileInfoSize = 52;

// Reads the fixed record from its 52 bytes; nullopt when short or its signature is wrong.
std::optional<FixedFileInfo> ReadFixedFileInfo(base::Bytes value);

// "1.2.13.0" from the two halves.
std::string FormatVersion(std::uint32_t ms, std::uint32_t ls);

enum class VersionLayout { k16Bit, k32Bit };

struct VersionBlock {
  std::string key;    // 8-bit; a 32-bit layout's key is narrowed (units above 0xFF become '?')
  base::Bytes value;  // the value's bytes as stored (UTF-16 for text in the 32-bit layout)
  bool isText = false;  // 32-bit: its type word; 16-bit: a value under StringFileInfo
  std::vector<VersionBlock> children;

  // The value as 8-bit text without its terminating NUL (32-bit text is narrowed as keys are).
  std::string Text(VersionLayout layout) const;
};

struct VersionInfo {
  VersionLayout layout = VersionLayout::k16Bit;
  VersionBlock root;
  std::optional<FixedFileInfo> fixed;  // the root's value, when it is a valid fixed record
};

// Parses a version resource; bytes after the root's length (padding) are ignored.
base::Result<VersionInfo> ParseVersionInfo(base::Bytes data);

// The value of the block named by `subBlock` in a version resource, as VerQueryValue finds it:
// "\" is the fixed record, "\StringFileInfo\040904E4\FileVersion" a text value (keys compare without
// regard to case). nullopt when the path names nothing or the resource is malformed.
std::optional<base::Bytes> VerQueryValue(base::Bytes versionResource, std::string_view subBlock);

// The fixed record of a version resource: VerQueryValue with "\", read.
std::optional<FixedFileInfo> VerQueryFixedFileInfo(base::Bytes versionResource);

}  // namespace platform::module
