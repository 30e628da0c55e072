// Copying host permission bits between two files; see host_permissions.h.
#include "platform/kernel/host_permissions.h"

#include <sys/stat.h>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/kernel/file_io.h"

namespace platform::kernel {

// Both names must have an entry that is no folder. The mode is set only when the bits differ: 0755
// over 0644 sets 0755, while 0755 over 0755 succeeds without touching the file.
bool CopyHostPermissions(std::string_view from, std::string_view to) {
  const auto source = dosfs::Resolve(from, SixteenBitView());
  const auto target = dosfs::Resolve(to, SixteenBitView());
  if (!source || !source->entry || !target || !target->entry) return false;
  if (source->entry->IsFolder() || target->entry->IsFolder()) return false;
  // The mask drops the file type from st_mode and keeps the set-id and sticky bits.
  const mode_t wanted = source->entry->info.st_mode & 07777;
  if ((target->entry->info.st_mode & 07777) == wanted) return true;
  return host::SetMode(target->host, wanted) == 0;
}

}  // namespace platform::kernel
