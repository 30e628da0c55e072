// Committing, linking, replacing renames and file identities; see file_commit.h.
#include "platform/kernel/file_commit.h"

#include <cerrno>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/handle_table.h"

namespace platform::kernel {

std::uint16_t _dos_commit(int handle) {
  const OpenFileEntry* entry = FindHandle(static_cast<HFILE>(handle));
  if (!entry) return 6;
  return host::Flush(entry->fd) == 0 ? 0 : DosErrorOf(errno);
}

bool CreateHardLink(std::string_view newPath, std::string_view existingPath) {
  const auto from = dosfs::Resolve(existingPath, SixteenBitView());
  const auto to = dosfs::Resolve(newPath, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  if (!from || !from->entry || from->entry->IsFolder() || !to || to->exists) return false;
  return host::Link(from->host, to->host) == 0;
}

bool MoveFileEx(std::string_view existingPath, std::string_view newPath, std::uint32_t flags) {
  const auto from = dosfs::Resolve(existingPath, SixteenBitView());
  const auto to = dosfs::Resolve(newPath, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  if (!from || !from->entry || from->entry->IsFolder() || !to) return false;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  // As under Windows, a folder or a read-only file is never replaced.
  if (to->exists && (!replace || !to->entry || to->entry->IsFolder() ||
                     (dosfs::DosAttributes(*to->entry) & 0x01) != 0)) {
    return false;
  }
  return host::Rename(from->host, to->host, replace) == 0;
}

bool IsSameFile(std::string_view a, std::string_view b) {
  const auto first = dosfs::Resolve(a, SixteenBitView());
  const auto second = dosfs::Resolve(b, SixteenBitView());
  if (!first || !first->entry || !second || !second->entry) return false;
  return first->entry->info.st_dev == second->entry->info.st_dev &&
         first->entry->info.st_ino == second->entry->info.st_ino;
}

}  // namespace platform::kernel
