// Reading string blocks.
#include "platform/module/string_table.h"

namespace platform::module {

base::Result<StringBlock> ParseStringBlock(base::Bytes data) {
  StringBlock block;
  base::ByteReader reader(data);
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (!reader.ReadCountedString(block[i]))
      return base::Error{"string block is cut short at its string " + std::to_string(i)};
  }
  return block;
}

std::optional<std::string> FindString(const NeModule& module, std::uint16_t id) {
  const ResourceEntry* entry = module.Find(ResourceType::kString, StringBlockNumber(id));
  if (entry == nullptr) return std::nullopt;
  // Like Windows, walk only up to the wanted string: a block cut short after it still serves it.
  base::ByteReader reader(module.Data(*entry));
  std::string text;
  for (unsigned i = 0; i <= id % 16u; ++i) {
    if (!reader.ReadCountedString(text)) return std::nullopt;
  }
  return text;
}

}  // namespace platform::module
