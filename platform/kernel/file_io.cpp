// The 16-bit KERNEL file calls over the handle table; see file_io.h.
#include "platform/kernel/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/host/host_profile.h"
#include "platform/kernel/handle_table.h"

namespace platform::kernel {

// The profile is looked at on each call, so the view follows the system currently being played.
dosfs::NameView SixteenBitView() {
  return host::CurrentProfile().system == host::SystemKind::kWin31 ? dosfs::NameView::kShort
                                                                   : dosfs::NameView::kShortOrLong;
}

HFILE _lopen(std::string_view path, int mode) { return OpenHandle(path, mode, SixteenBitView()); }

HFILE _lcreat(std::string_view path, int attribute) { return CreateHandle(path, attribute, SixteenBitView()); }

HFILE _lclose(HFILE file) { return CloseHandle(file); }

std::int32_t _hread(HFILE file, void* buffer, std::int32_t count) {
  OpenFileEntry* entry = FindHandle(file);
  // The access asked for at opening is enforced here from the table entry. A negative count must
  // stop here, as the cast to size_t would turn it into a huge length.
  if (!entry || !entry->canRead || count < 0) return -1;
  const ssize_t got = host::Read(entry->fd, buffer, static_cast<std::size_t>(count));
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t _hwrite(HFILE file, const void* buffer, std::int32_t count) {
  OpenFileEntry* entry = FindHandle(file);
  if (!entry || !entry->canWrite || count < 0) return -1;
  if (count == 0) {
    // Writing nothing sets the end of the file at the current position.
    const off_t at = host::Seek(entry->fd, 0, SEEK_CUR);
    if (at < 0 || host::Truncate(entry->fd, at) != 0) return -1;
    return 0;
  }
  const ssize_t put = host::Write(entry->fd, buffer, static_cast<std::size_t>(count));
  return put < 0 ? -1 : static_cast<std::int32_t>(put);
}

bool StartWriteBehind(HFILE file) {
  const OpenFileEntry* entry = FindHandle(file);
  // The order matters: `entry` is null for a handle that is not open, and the later terms would
  // read through it.
  return entry && entry->canWrite && host::StartWriteBehind(entry->fd);
}

bool WatchFile(HFILE file, host::FileWatcher& watcher) {
  const OpenFileEntry* entry = FindHandle(file);
  return entry && host::Watch(entry->fd, watcher);
}

bool WatchFileReads(HFILE file, host::FileWatcher& watcher) {
  const OpenFileEntry* entry = FindHandle(file);
  return entry && host::WatchReads(entry->fd, watcher);
}

bool EndFileWatch(HFILE file) {
  const OpenFileEntry* entry = FindHandle(file);
  return entry && host::EndWatch(entry->fd);
}

std::uint16_t _lread(HFILE file, void* buffer, std::uint16_t count) {
  // A 16-bit count, at most 65535, widens to a positive 32-bit one, so _hread does not refuse it
  // as negative. Its -1 comes back as 0xFFFF.
  const std::int32_t got = _hread(file, buffer, count);
  return got < 0 ? static_cast<std::uint16_t>(HFILE_ERROR) : static_cast<std::uint16_t>(got);
}

std::uint16_t _lwrite(HFILE file, const void* buffer, std::uint16_t count) {
  const std::int32_t put = _hwrite(file, buffer, count);
  return put < 0 ? static_cast<std::uint16_t>(HFILE_ERROR) : static_cast<std::uint16_t>(put);
}

std::int32_t _llseek(HFILE file, std::int32_t offset, int origin) {
  OpenFileEntry* entry = FindHandle(file);
  // The range check also guards the index into kWhence.
  if (!entry || origin < 0 || origin > 2) return -1;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t at = host::Seek(entry->fd, offset, kWhence[origin]);
  // A position beyond 0x7FFFFFFF does not fit the signed 32-bit result and is reported as -1.
  if (at < 0 || at > 0x7FFFFFFF) return -1;
  return static_cast<std::int32_t>(at);
}

HFILE OpenFile(std::string_view path, OFSTRUCT* info, std::uint16_t style) {
  OFSTRUCT scratch;
  // With no structure from the caller a local one is filled, so the code below can write to `out`
  // without testing for null.
  OFSTRUCT& out = info ? *info : scratch;
  out.nErrCode = 0;
  const dosfs::NameView view = SixteenBitView();
  if (const auto parsed = dosfs::ParseDosPath(path)) {
    const std::string full = dosfs::FormatDosPath(*parsed);
    // Copies at most 127 characters and pads the rest of those with zeros, so a reused structure
    // keeps no tail of a longer path. The last byte is left alone and is zero from OFSTRUCT's
    // initializer.
    std::strncpy(out.szPathName, full.c_str(), sizeof out.szPathName - 1);
    const auto& drive = host::CurrentProfile().DriveOf(parsed->drive);
    out.fFixedDisk = drive && drive->type == host::DriveType::kFixed ? 1 : 0;
  } else {
    out.nErrCode = 3;
    return HFILE_ERROR;
  }
  // Comes before the other actions: with OF_PARSE set no file is touched, whatever else `style`
  // asks for.
  if (style & OF_PARSE) return 0;

  if (style & OF_DELETE) {
    const auto resolved = dosfs::Resolve(path, view);
    // A symbolic link is deleted itself, whatever it names.
    const bool link = resolved && resolved->entry && resolved->entry->isLink;
    // A link passes even if it leads to a folder, since only the link is removed.
    if (!resolved || !resolved->entry || (resolved->entry->IsFolder() && !link)) {
      out.nErrCode = 2;
      return HFILE_ERROR;
    }
    // Read-only means that no write bit is set for anyone: 0444 & 0222 is 0, while 0644 & 0222 is
    // 0200.
    if (!link && (resolved->entry->info.st_mode & 0222) == 0) {
      out.nErrCode = 5;
      return HFILE_ERROR;
    }
    if (host::Delete(resolved->host) != 0) {
      out.nErrCode = DosErrorOf(errno);
      return HFILE_ERROR;
    }
    return 1;
  }

  std::uint16_t error = 0;
  // 0x73 keeps the access bits (0x03) and the share bits (0x70) and drops the action bits: 0x4042
  // opens as 0x42. With OF_CREATE the access and share bits are not used, as CreateHandle opens
  // for reading and writing.
  const HFILE file = (style & OF_CREATE) ? CreateHandle(path, kNormal, view, &error)
                                         : OpenHandle(path, style & 0x73, view, &error);
  if (file == HFILE_ERROR) {
    out.nErrCode = error;
    return HFILE_ERROR;
  }
  // The file really is opened, so a share conflict or a missing permission fails OF_EXIST too.
  // Combined with OF_CREATE, the file is created and then closed.
  if (style & OF_EXIST) {
    CloseHandle(file);
    return 1;
  }
  return file;
}

}  // namespace platform::kernel
