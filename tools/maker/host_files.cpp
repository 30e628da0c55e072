// Host paths for the tools.
#include "tools/maker/host_files.h"

#include "fs/thirty_two_bit_services.h"
#include "platform/dosfs/dos_path.h"
#include "platform/kernel/system_info.h"

namespace tools::maker {

void UseFileLayer() {
  // A function-local static is initialized once, even when threads race here, so repeated calls
  // skip the setup.
  static const bool done = [] {
    fs::SetUp32BitServices(platform::kernel::TempDirectory());
    return true;
  }();
  (void)done;
}

std::optional<std::string> DosPathOf(const std::filesystem::path& host) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(host, error);
  if (error) return std::nullopt;
  // Normalizing works on the text alone: "/a/b/../c" becomes "/a/c" without a look at the disk, so
  // symbolic links stay unresolved.
  return platform::dosfs::ToDosPath(absolute.lexically_normal(), platform::dosfs::NameView::kLong);
}

}  // namespace tools::maker
