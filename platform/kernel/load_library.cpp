// LoadLibrary on DOS paths; see load_library.h.
#include "platform/kernel/load_library.h"

#include "platform/dosfs/dos_path.h"
#include "platform/kernel/file_io.h"

namespace platform::kernel {

module::ModuleHandle LoadLibrary(std::string_view dosPath) {
  const auto resolved = dosfs::Resolve(dosPath, SixteenBitView());
  // An unresolved path, a name without an entry and a folder all give one code, so the reader only
  // gets the host path of something found.
  if (!resolved || !resolved->entry || resolved->entry->IsFolder()) return module::kLoadFileNotFound;
  return module::LoadLibrary(resolved->host);
}

}  // namespace platform::kernel
