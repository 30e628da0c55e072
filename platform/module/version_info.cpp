// Parsing version resources of both layouts.
#include "platform/module/version_info.h"

#include <cctype>

namespace platform::module {
namespace {

// Real resources nest four deep (root, StringFileInfo, language, value); a hostile one could nest
// thousands deep in a few kilobytes, so the recursion stops well before the stack would.
constexpr int kMaxDepth = 8;

// Yields exactly one byte for each UTF-16 unit, so a surrogate pair comes out as two question
// marks.
std::string Narrow(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (char16_t unit : units) out.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
  return out;
}

// Folds case byte by byte, for keys already narrowed to 8 bits. The cast to unsigned char is
// needed because tolower is undefined for a negative char, which a key byte above 0x7F can be.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Parses the block at `start` of `data`, which must end by `limit`. Offsets are from the resource's
// start, so alignment is computed on them directly. `underStrings`: the block lies below
// StringFileInfo, where values are text.
base::Result<VersionBlock> ParseBlock(base::Bytes data, std::size_t start, std::size_t limit, VersionLayout layout,
                                bool underStrings, int depth) {
  // The root has depth 0, so depths 0 to 8 are parsed and a block at depth 9 fails the whole
  // resource.
  if (depth > kMaxDepth) return base::Error{"version resource nests too deeply"};
  base::ByteReader reader(data.first(limit), start);
  std::uint16_t length, valueLength, type = 0;
  // Only the 32-bit layout has a type word; for the 16-bit one the test stops before reading it
  // and type stays 0.
  if (!reader.ReadU16(length) || !reader.ReadU16(valueLength) ||
      (layout == VersionLayout::k32Bit && !reader.ReadU16(type)))
    return base::Error{"version block at " + std::to_string(start) + " is cut short"};
  // The length must cover at least the header just read, 4 or 6 bytes. This also guarantees the
  // caller's loop moves forward after each child.
  if (length < reader.offset() - start || !base::FitsIn(start, length, limit))
    return base::Error{"version block at " + std::to_string(start) + " has a length past its parent's end"};
  const std::size_t end = start + length;
  // From here on the reader ends with the block itself, so an unterminated key cannot run on into
  // a sibling.
  reader = base::ByteReader(data.first(end), reader.offset());

  VersionBlock block;
  if (layout == VersionLayout::k16Bit) {
    if (!reader.ReadCString(block.key))
      return base::Error{"version block at " + std::to_string(start) + " has an unterminated key"};
    block.isText = underStrings;
  } else {
    std::u16string key;
    if (!reader.ReadWideCString(key))
      return base::Error{"version block at " + std::to_string(start) + " has an unterminated key"};
    block.key = Narrow(key);
    block.isText = type == 1;
  }

  // In the 16-bit root the key ends at 4 + 16 = 20, already aligned; in the 32-bit root it ends at
  // 6 + 32 = 38 and the value starts at 40.
  std::size_t valueStart = base::AlignTo4(reader.offset());
  std::size_t valueBytes = valueLength;
  if (layout == VersionLayout::k32Bit && block.isText) valueBytes *= 2;
  // Writers disagree on whether a text length counts units or bytes, and some count the padding;
  // the block's own end is the firm limit.
  if (valueStart > end) valueStart = end;
  // Must follow the clamp of valueStart: a block may end right after its key, and the unsigned
  // subtraction would then wrap around.
  if (valueBytes > end - valueStart) valueBytes = end - valueStart;
  block.value = data.subspan(valueStart, valueBytes);

  // Once set, this passes down to every deeper level. StringFileInfo itself is not marked by it,
  // only the blocks below.
  const bool childrenAreStrings = underStrings || SameKey(block.key, "StringFileInfo");
  std::size_t at = base::AlignTo4(valueStart + valueBytes);
  std::uint16_t childLength = 0;
  // Only peeks at the child's length; ParseBlock reads it again from the same offset. A single
  // byte left before the end cannot hold a length and ends the list.
  while (at < end && base::FitsIn(at, 2, end) && base::ByteReader(data, at).ReadU16(childLength)) {
    if (childLength == 0) break;  // zero padding inside the parent, not a block
    auto child = ParseBlock(data, at, end, layout, childrenAreStrings, depth + 1);
    // One bad child fails every block above it, with the innermost message passed up unchanged.
    if (!child) return base::Error{child.error()};
    block.children.push_back(std::move(child).value());
    at = base::AlignTo4(at + childLength);
  }
  return block;
}

}  // namespace

// The array lists the thirteen fields in file order, and 13 * 4 gives the 52 bytes. Longer input
// is accepted and its tail ignored.
std::optional<FixedFileInfo> ReadFixedFileInfo(base::Bytes value) {
  base::ByteReader reader(value);
  FixedFileInfo info;
  std::uint32_t* fields[] = {&info.signature,        &info.strucVersion,     &info.fileVersionMS, &info.fileVersionLS,
                             &info.productVersionMS, &info.productVersionLS, &info.fileFlagsMask, &info.fileFlags,
                             &info.fileOS,           &info.fileType,         &info.fileSubtype,   &info.fileDateMS,
                             &info.fileDateLS};
  for (std::uint32_t* field : fields) {
    if (!reader.ReadU32(*field)) return std::nullopt;
  }
  if (info.signature != FixedFileInfo::kSignature) return std::nullopt;
  return info;
}

std::string FormatVersion(std::uint32_t ms, std::uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

// Stops at the first NUL, or at the end of the value when it has none.
std::string VersionBlock::Text(VersionLayout layout) const {
  std::string out;
  if (layout == VersionLayout::k16Bit) {
    for (std::uint8_t c : value) {
      if (c == 0) break;
      out.push_back(static_cast<char>(c));
    }
    return out;
  }
  std::u16string units;
  base::ByteReader in(value);
  for (std::uint16_t unit = 0; in.ReadU16(unit) && unit != 0;) units.push_back(static_cast<char16_t>(unit));
  return Narrow(units);
}

base::Result<VersionInfo> ParseVersionInfo(base::Bytes data) {
  static constexpr std::string_view kRootKey = "VS_VERSION_INFO";
  VersionInfo info;
  // Compares the root key at `offset`, with `step` bytes per character; a step of 2 also requires
  // each high byte to be zero.
  auto keyAt = [&](std::size_t offset, std::size_t step) {
    for (std::size_t i = 0; i < kRootKey.size(); ++i) {
      std::size_t at = offset + i * step;
      if (at >= data.size() || data[at] != static_cast<std::uint8_t>(kRootKey[i])) return false;
      if (step == 2 && (at + 1 >= data.size() || data[at + 1] != 0)) return false;
    }
    return true;
  };
  // The layout is not stored anywhere, so it is told by where the key lies: after two words in
  // 8-bit text, or after three words in UTF-16.
  if (keyAt(4, 1)) {
    info.layout = VersionLayout::k16Bit;
  } else if (keyAt(6, 2)) {
    info.layout = VersionLayout::k32Bit;
  } else {
    return base::Error{"not a version resource (no VS_VERSION_INFO key)"};
  }
  auto root = ParseBlock(data, 0, data.size(), info.layout, false, 0);
  if (!root) return base::Error{root.error()};
  info.root = std::move(root).value();
  // A short value or a wrong signature leaves `fixed` empty, but the parse still succeeds and the
  // other blocks can be queried.
  if (info.root.value.size() >= kFixedFileInfoSize) info.fixed = ReadFixedFileInfo(info.root.value);
  return info;
}

// Walks the tree one path component at a time, starting from the root. Where siblings share a key,
// the first one wins.
std::optional<base::Bytes> VerQueryValue(base::Bytes versionResource, std::string_view subBlock) {
  auto info = ParseVersionInfo(versionResource);
  if (!info) return std::nullopt;
  const VersionBlock* block = &info->root;
  std::size_t at = 0;
  while (at < subBlock.size()) {
    // Leading, doubled and trailing backslashes are all skipped, so both "\" and an empty path
    // stay at the root.
    if (subBlock[at] == '\\') {
      ++at;
      continue;
    }
    std::size_t next = subBlock.find('\\', at);
    std::string_view key = subBlock.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    const VersionBlock* found = nullptr;
    for (const VersionBlock& child : block->children) {
      if (SameKey(child.key, key)) {
        found = &child;
        break;
      }
    }
    if (found == nullptr) return std::nullopt;
    block = found;
    // Lands on the next backslash or on the end of the path.
    at += key.size();
  }
  if (block == &info->root) {
    if (!info->fixed) return std::nullopt;
    // `fixed` is only set when the root's value has at least 52 bytes, so taking the first 52
    // stays in range; anything beyond them is cut off.
    return block->value.first(kFixedFileInfoSize);
  }
  // The spans point into versionResource, not into the parsed tree, so they outlive it.
  return block->value;
}

std::optional<FixedFileInfo> VerQueryFixedFileInfo(base::Bytes versionResource) {
  auto value = VerQueryValue(versionResource, "\\");
  if (!value) return std::nullopt;
  return ReadFixedFileInfo(*value);
}

}  // namespace platform::module
