// Guarding the staging directory and the update's files; see staging_guard.h.
#include "shell/paths/staging_guard.h"

#include "platform/dosfs/dos_path.h"
#include "platform/kernel/file_io.h"
#include "shell/paths/staging_dir.h"

namespace shell {

void GuardStagingDir() {
  const auto resolved = platform::dosfs::Resolve(StagingDir(), platform::dosfs::NameView::kLong);
  // If the path does not resolve, nothing is armed and the caller is not told.
  if (resolved) platform::host::GuardHostFolder(resolved->host);
}

void UnguardStagingDir() { platform::host::UnguardHostFolder(); }

int GuardFile(std::string_view dosPath) {
  const auto resolved = platform::dosfs::Resolve(dosPath, platform::kernel::SixteenBitView());
  // A path can resolve without naming an existing entry; that also gives -1, so the file must be
  // made before it is guarded.
  if (!resolved || !resolved->entry) return -1;
  return platform::host::GuardHostFile(resolved->host);
}

void UnguardFile(int slot) { platform::host::UnguardHostFile(slot); }

}  // namespace shell
