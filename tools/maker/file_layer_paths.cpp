// Host paths for the tools.
#include "tools/maker/file_layer_paths.h"

#include "fs/thirty_two_bit_services.h"
#include "platform/dosfs/dos_path.h"

namespace tools::maker {

void UseFileLayer() {
  static const bool done = [] {
    // The tools need only the long names of the 32-bit services, never the companion library,
    // not even the one installed beside them.
    fs::SetUp32BitServicesWithoutCompanion();
    return true;
  }();
  (void)done;
}

std::optional<std::string> DosPathOf(const std::filesystem::path& host) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(host, error);
  if (error) return std::nullopt;
  return platform::dosfs::ToDosPath(absolute.lexically_normal(), platform::dosfs::NameView::kLong);
}

}  // namespace tools::maker
