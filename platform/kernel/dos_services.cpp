// DOS file services and the C run-time library's file calls; see dos_services.h.
#include "platform/kernel/dos_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/handle_table.h"

namespace platform::kernel {

// The whole listing is taken by find first and `next` is the index of the entry to look at next. A
// copied find_t shares this object, so stepping one copy moves the other on too.
struct DosSearch {
  std::vector<dosfs::HostEntry> entries;
  std::size_t next = 0;
  std::uint16_t attributes = 0;
};

namespace {

// Normal files always; hidden, system and folder entries only when asked for.
bool Wanted(std::uint8_t attributes, std::uint16_t mask) {
  // Read-only and archive are masked out here and so never hide a file. A hidden folder (0x12)
  // asked for with 0x10 leaves 0x02 over and is skipped.
  const std::uint8_t special = attributes & (_A_HIDDEN | _A_SYSTEM | _A_SUBDIR);
  return (special & ~mask) == 0;
}

std::uint16_t FillNext(find_t* found) {
  DosSearch& search = *found->search;
  while (search.next < search.entries.size()) {
    // The index moves on before the entry is judged, so a skipped entry is not looked at again.
    const dosfs::HostEntry& entry = search.entries[search.next++];
    const std::uint8_t attributes = dosfs::DosAttributes(entry);
    if (!Wanted(attributes, search.attributes)) continue;
    found->attrib = attributes;
    found->wr_date = found->wr_time = 0;
    if (entry.detailed) DosDateTimeOf(entry.info.st_mtim.tv_sec, &found->wr_date, &found->wr_time);
    const bool sized = entry.detailed && !entry.IsFolder();
    // The field has 32 bits: a 5 GiB file shows 0xFFFFFFFF instead of its size modulo 4 GiB.
    found->size = sized ? static_cast<std::uint32_t>(std::min<off_t>(entry.info.st_size, 0xFFFFFFFF)) : 0;
    std::memset(found->name, 0, sizeof found->name);
    // An 8.3 name takes at most 12 characters, and the cleared 13th byte keeps it terminated.
    std::memcpy(found->name, entry.shortName.data(), std::min<std::size_t>(entry.shortName.size(), 12));
    return 0;
  }
  // Dropping the listing frees it and makes later find next calls answer 18 as well.
  found->search.reset();
  return 18;
}

}  // namespace

void DosDateTimeOf(std::int64_t unixSeconds, std::uint16_t* date, std::uint16_t* time) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local {};
  ::localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    // DOS dates begin in 1980.
    local = std::tm{};
    // A zeroed tm already means January and midnight, but its day would be 0, which is no date.
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    // The year has seven bits, so 1980 + 127 is the last one; a larger value would spill out of
    // the 16-bit date.
    year = 2107;
  }
  // 24 August 1997 gives 17 << 9 | 8 << 5 | 24 = 0x2318. Either pointer may be null when the
  // caller wants just the other half.
  if (date) *date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // Seconds are stored in twos, so 21 becomes 10 and reads back as 20.
  if (time) *time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

std::int64_t UnixTimeOfDos(std::uint16_t date, std::uint16_t time) {
  std::tm local {};
  // tm_year counts from 1900 and the DOS year from 1980, hence the 80: a stored 17 becomes 97.
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  // Lets mktime work out whether daylight saving time applied on that date. It also normalises odd
  // fields: a date and time of 0 come out as 30 November 1979.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

std::uint16_t _dos_findfirst(std::string_view pattern, std::uint16_t attributes, find_t* found, dosfs::Detail detail) {
  auto matches = dosfs::FindMatches(pattern, SixteenBitView(), detail);
  if (!matches) return 3;
  found->search = std::make_shared<DosSearch>();
  found->search->entries = std::move(*matches);
  found->search->attributes = attributes;
  const std::uint16_t status = FillNext(found);
  // A first search without a wanted entry is "file not found" (2); "no more files" (18) is kept
  // for find next.
  return status == 18 ? 2 : status;
}

std::uint16_t _dos_findnext(find_t* found) {
  if (!found->search) return 18;
  return FillNext(found);
}

std::uint16_t _dos_getfileattr(std::string_view path, std::uint16_t* attributes) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView());
  if (!resolved || !resolved->entry) return 2;
  *attributes = dosfs::DosAttributes(*resolved->entry) ;
  return 0;
}

std::uint16_t _dos_setfileattr(std::string_view path, std::uint16_t attributes) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView());
  if (!resolved || !resolved->entry) return 2;
  // A folder's request succeeds without changing its write bits.
  if (resolved->entry->IsFolder()) return 0;
  // The permission bits are carried along, so execute rights survive a change of the read-only
  // attribute.
  const mode_t mode = resolved->entry->info.st_mode & 07777;
  const mode_t wanted = dosfs::ModeWithReadOnly(mode, (attributes & _A_RDONLY) != 0);
  if (wanted == mode) return 0;
  return host::SetMode(resolved->host, wanted) == 0 ? 0 : DosErrorOf(errno);
}

std::uint16_t _dos_open(std::string_view path, std::uint16_t mode, int* handle) {
  std::uint16_t error = 0;
  // The mask passes bits 0, 1 and 4 to 6, so modes 0 to 2 arrive unchanged and a bit such as 0x80
  // is dropped.
  const HFILE file = OpenHandle(path, mode & 0x73, SixteenBitView(), &error);
  if (file == HFILE_ERROR) return error;
  *handle = file;
  return 0;
}

std::uint16_t _dos_close(int handle) {
  return CloseHandle(static_cast<HFILE>(handle)) == 0 ? 0 : 6;
}

std::uint16_t _dos_getftime(int handle, std::uint16_t* date, std::uint16_t* time) {
  const OpenFileEntry* entry = FindHandle(static_cast<HFILE>(handle));
  if (!entry) return 6;
  struct stat info {};
  if (host::Status(entry->fd, &info) != 0) return 6;
  DosDateTimeOf(info.st_mtim.tv_sec, date, time);
  return 0;
}

std::uint16_t _dos_setftime(int handle, std::uint16_t date, std::uint16_t time) {
  const OpenFileEntry* entry = FindHandle(static_cast<HFILE>(handle));
  if (!entry) return 6;
  struct timespec times[2] = {};
  // Leaves the access time as it is; the date given goes to the modification time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(UnixTimeOfDos(date, time));
  return host::SetTimes(entry->host, times) == 0 ? 0 : DosErrorOf(errno);
}

namespace crt {

int _mkdir(std::string_view path) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  if (!resolved || resolved->exists) return -1;
  return host::MakeDir(resolved->host, 0777) == 0 ? 0 : -1;
}

int _rmdir(std::string_view path) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView());
  if (!resolved || !resolved->entry || !resolved->entry->IsFolder()) return -1;
  return host::RemoveDir(resolved->host) == 0 ? 0 : -1;
}

int rename(std::string_view oldPath, std::string_view newPath) {
  const auto from = dosfs::Resolve(oldPath, SixteenBitView());
  const auto to = dosfs::Resolve(newPath, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  // The old name must exist and the new one must not. The host call is told not to replace either,
  // for a name that appears after this check.
  if (!from || !from->entry || !to || to->exists) return -1;
  return host::Rename(from->host, to->host, /*replace=*/false) == 0 ? 0 : -1;
}

namespace {

// Once `failed` is set nothing clears it, so later fputs calls and fclose report the lost bytes.
struct Stream {
  int fd = -1;
  bool text = true;
  bool writable = false;
  bool failed = false;
  std::string pending;  // written out when it grows or at close
};

std::map<std::uint32_t, Stream>& Streams() {
  static std::map<std::uint32_t, Stream> streams;
  return streams;
}

bool Drain(Stream& stream) {
  if (stream.pending.empty()) return !stream.failed;
  const ssize_t put = host::Write(stream.fd, stream.pending.data(), stream.pending.size());
  if (put != static_cast<ssize_t>(stream.pending.size())) stream.failed = true;
  // The bytes are discarded even after a failed or short write, so a later drain cannot write part
  // of them twice.
  stream.pending.clear();
  return !stream.failed;
}

}  // namespace

std::uint32_t fopen(std::string_view path, std::string_view mode) {
  if (mode.empty()) return 0;
  const bool plus = mode.find('+') != std::string_view::npos;
  Stream stream;
  stream.text = mode.find('b') == std::string_view::npos;
  int fd = -1;
  if (mode[0] == 'r') {
    const auto resolved = dosfs::Resolve(path, SixteenBitView());
    if (!resolved || !resolved->entry || resolved->entry->IsFolder()) return 0;
    fd = OpenHostFile(resolved->host, (plus ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
    stream.writable = plus;
  } else if (mode[0] == 'w' || mode[0] == 'a') {
    const auto resolved = dosfs::Resolve(path, SixteenBitView(), dosfs::Leaf::kMayBeNew);
    if (!resolved || (resolved->entry && resolved->entry->IsFolder())) return 0;
    const int flags = (plus ? O_RDWR : O_WRONLY) | (mode[0] == 'a' ? O_APPEND : 0) | O_NOFOLLOW;
    fd = OpenHostFile(resolved->host, flags, 0666);
    stream.writable = true;
  }
  // A mode that begins with another letter opens nothing and ends here as well.
  if (fd < 0) return 0;
  // Never through a symbolic link (O_NOFOLLOW) and, as every open here, only a plain file: "w"
  // empties the file once it is known to be one.
  if (mode[0] == 'w' && host::Truncate(fd, 0) != 0) {
    host::Close(fd);
    return 0;
  }
  stream.fd = fd;
  auto& streams = Streams();
  // Takes the lowest free number from 1 up, as 0 means failure; a closed stream's number is
  // therefore given out again.
  std::uint32_t id = 1;
  while (streams.contains(id)) ++id;
  streams.emplace(id, std::move(stream));
  return id;
}

int fputs(std::string_view text, std::uint32_t id) {
  auto& streams = Streams();
  const auto found = streams.find(id);
  if (found == streams.end() || !found->second.writable) return -1;
  Stream& stream = found->second;
  for (char ch : text) {
    // Each '\n' gets a '\r' whatever stands before it, so text that already holds "\r\n" is
    // written as "\r\r\n".
    if (stream.text && ch == '\n') stream.pending += '\r';
    stream.pending += ch;
  }
  // Checked once the whole text is added, so the buffer can grow past 4096. A shorter text merely
  // waits in memory, and a write error then shows in a later call.
  if (stream.pending.size() >= 4096 && !Drain(stream)) return -1;
  return stream.failed ? -1 : 0;
}

int fclose(std::uint32_t id) {
  auto& streams = Streams();
  const auto found = streams.find(id);
  if (found == streams.end()) return -1;
  // Draining needs the descriptor, so it comes before the close. The stream is closed and
  // forgotten even when draining fails.
  const bool drained = Drain(found->second);
  const bool closed = host::Close(found->second.fd) == 0;
  streams.erase(found);
  return drained && closed ? 0 : -1;
}

}  // namespace crt

}  // namespace platform::kernel
