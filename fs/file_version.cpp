// FileGetVersion on both paths; see file_version.h.
#include "fs/file_version.h"

#include <string>
#include <vector>

#include "fs/file_ops.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/dosfs/dos_path.h"
#include "platform/kernel/file_io.h"
#include "platform/module/file_version.h"
#include "platform/module/version_info.h"

namespace fs {

namespace {

// GetFileVersionInfoSize, GetFileVersionInfo into a buffer of that size, VerQueryValue with "\",
// on a path the 16-bit services can name.
int SixteenBitVersion(std::string_view path, std::uint32_t* high, std::uint32_t* low) {
  const auto resolved = platform::dosfs::Resolve(path, platform::kernel::SixteenBitView());
  if (!resolved || !resolved->entry || resolved->entry->IsFolder()) return 0;
  const std::uint32_t size = platform::module::GetFileVersionInfoSize(resolved->host);
  if (size == 0) return 0;
  std::vector<std::uint8_t> info(size);
  if (!platform::module::GetFileVersionInfo(resolved->host, info)) return 0;
  const auto fixed = platform::module::VerQueryFixedFileInfo(info);
  if (!fixed) return 0;
  *high = fixed->fileVersionMS;
  *low = fixed->fileVersionLS;
  return 1;
}

}  // namespace

int FileGetVersion(std::string_view path, std::uint32_t* high, std::uint32_t* low) {
  std::uint32_t h = 0, l = 0;
  if (Use32BitServices() && IsPeImage(path)) {
    const auto ask = Services32().companion.getFileVersion;
    if (ask && ask(std::string(path).c_str(), &h, &l) != 0) {
      *high = h;
      *low = l;
      return 1;
    }
  }
  // The 16-bit way reads the file through its short path: the rule's form on Windows 3.1, the
  // file's own 8.3 alias where the 32-bit services give it.
  char shortPath[260];
  const std::uint32_t length = ShortPathName(path, shortPath);
  if (length == 0 || length >= sizeof shortPath) return 0;
  if (!SixteenBitVersion(shortPath, &h, &l)) return 0;
  *high = h;
  *low = l;
  return 1;
}

}  // namespace fs
