// Reading the version resource of NE and PE files.
#include "platform/module/file_version.h"

#include <algorithm>
#include <array>

#include "platform/module/ne_module.h"
#include "platform/module/pe_image.h"

namespace platform::module {
namespace {

// NE tables are addressed by 16-bit offsets and NE files are small; past this size a file claiming
// to be one is not read whole.
constexpr std::uint64_t kMaxNeFileSize = 64u << 20;

}  // namespace

// Fetches the raw version resource of an executable, whichever of the two formats it has. The path
// overload opens the file and passes it to the RandomAccess overload, which tries PE first and
// otherwise checks for an NE signature before parsing the whole file. The three queries at the end
// each read the file afresh through that path and reduce any error to 0, false or nullopt, so the
// reason for a failure is only available from ReadVersionResource.
base::Result<std::vector<std::uint8_t>> ReadVersionResource(const RandomAccess& file) {
  if (IsPeImage(file)) return ReadPeVersionResource(file);
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 0x40)));
  if (!file.ReadAt(0, head)) return base::Error{"file cannot be read"};
  std::uint32_t ne = 0;
  base::ByteReader reader(head, 0x3C);
  std::array<std::uint8_t, 2> signature{};
  if (IdentifyExecutable(head) == ExecutableKind::kNone || !reader.ReadU32(ne) || !file.ReadAt(ne, signature) ||
      signature[0] != 'N' || signature[1] != 'E')
    return base::Error{"neither an NE module nor a PE image"};
  // Checked before the buffer is sized, so a huge file is refused without allocating memory for
  // it.
  if (file.Size() > kMaxNeFileSize) return base::Error{"NE file too large"};
  std::vector<std::uint8_t> whole(static_cast<std::size_t>(file.Size()));
  if (!file.ReadAt(0, whole)) return base::Error{"file cannot be read"};
  auto module = ParseNeModule(whole);
  if (!module) return base::Error{module.error()};
  const ResourceEntry* entry = module->Find(ResourceType::kVersion, 1);
  if (entry == nullptr) return base::Error{"no version resource"};
  // base::Bytes does not own its data, so the resource is copied into a vector that outlives
  // `whole`.
  base::Bytes data = module->Data(*entry);
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

base::Result<std::vector<std::uint8_t>> ReadVersionResource(const std::filesystem::path& file) {
  auto access = HostFileAccess::Open(file);
  if (!access) return base::Error{"cannot open " + file.string()};
  return ReadVersionResource(*access);
}

std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& file) {
  auto data = ReadVersionResource(file);
  return data ? static_cast<std::uint32_t>(data->size()) : 0;
}

bool GetFileVersionInfo(const std::filesystem::path& file, std::span<std::uint8_t> buffer) {
  auto data = ReadVersionResource(file);
  if (!data) return false;
  // A 300-byte resource fills a 100-byte buffer with its first 100 bytes and still reports
  // success; in a larger buffer, the bytes past the resource stay untouched.
  std::copy_n(data->begin(), std::min(buffer.size(), data->size()), buffer.begin());
  return true;
}

std::optional<FixedFileInfo> ReadFileVersion(const std::filesystem::path& file) {
  auto data = ReadVersionResource(file);
  if (!data) return std::nullopt;
  return VerQueryFixedFileInfo(*data);
}

}  // namespace platform::module
