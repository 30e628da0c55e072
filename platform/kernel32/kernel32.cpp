// KERNEL32 over the host with long names; see kernel32.h.
#include "platform/kernel32/kernel32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/host/host_profile.h"
#include "platform/kernel/dos_services.h"
#include "platform/kernel/handle_table.h"

namespace platform::kernel32 {

namespace {

// Paths here are read with long names, where the 16-bit services use SixteenBitView.
constexpr auto kView = dosfs::NameView::kLong;

// 1601-01-01 to 1970-01-01 in 100-nanosecond intervals.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

// A search is a snapshot: the matches are all gathered when it starts, and `next` is the index of
// the one to hand out next. `level` is kept so that later entries are filled in like the first.
struct Search {
  std::vector<dosfs::HostEntry> entries;
  std::size_t next = 0;
  FINDEX_INFO_LEVELS level = FindExInfoStandard;
};

// One state for the whole program. `lastError` is written only by Fail, so a call that succeeds
// leaves the earlier code standing, and so do the _l and _h file calls below.
struct Kernel32State {
  DWORD lastError = ERROR_SUCCESS;
  std::map<HANDLE, Search> searches;
  std::set<std::string> hidden;
};

Kernel32State& State() {
  static Kernel32State state;
  return state;
}

// Returns 0 so that a BOOL function can record the error and leave in one statement. Functions
// with another failure value call it first and then return their own.
BOOL Fail(DWORD error) {
  State().lastError = error;
  return 0;
}

// Errors without a case of their own, such as EPERM or EROFS, are told as access denied.
DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Read-only means that nobody may write: 0444 is, 0644 is not, whoever runs the program.
bool IsReadOnly(const struct stat& info) { return (info.st_mode & 0222) == 0; }

void FillFindData(const dosfs::HostEntry& entry, FINDEX_INFO_LEVELS level, WIN32_FIND_DATAA* data) {
  *data = WIN32_FIND_DATAA{};
  DWORD attributes = dosfs::DosAttributes(entry);
  data->dwFileAttributes = attributes;
  // An entry listed by name and kind alone skips this, and its times and size stay zero.
  if (entry.detailed) {
    // The listing's stat data holds no time of birth, so the last write stands in for it.
    data->ftCreationTime = FileTimeOfUnix(entry.info.st_mtim.tv_sec, entry.info.st_mtim.tv_nsec);
    data->ftLastAccessTime = FileTimeOfUnix(entry.info.st_atim.tv_sec, entry.info.st_atim.tv_nsec);
    data->ftLastWriteTime = FileTimeOfUnix(entry.info.st_mtim.tv_sec, entry.info.st_mtim.tv_nsec);
  }
  if (entry.detailed && !entry.IsFolder()) {
    const auto size = static_cast<std::uint64_t>(entry.info.st_size);
    // A file of 5 GiB is 0x140000000 bytes, which gives 1 in the high half and 0x40000000 in the
    // low one.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  // The structure is zeroed above: copy the names alone, not strncpy's padding.
  std::memcpy(data->cFileName, entry.longName.data(), std::min(entry.longName.size(), sizeof data->cFileName - 1));
  // The second name is given only at the standard level and only when it differs from the long
  // one. Both copies stop one short of the field, which keeps the final NUL.
  if (level == FindExInfoStandard && entry.shortName != entry.longName) {
    std::memcpy(data->cAlternateFileName, entry.shortName.data(),
                std::min(entry.shortName.size(), sizeof data->cAlternateFileName - 1));
  }
}

// A null buffer asks for the size needed, as one that is too small does. That size counts the NUL;
// the length returned on success does not.
std::uint32_t CopyOut(std::string_view text, char* buffer, std::uint32_t size) {
  if (text.size() + 1 > size || buffer == nullptr) return static_cast<std::uint32_t>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

// Second 0 gives the epoch difference itself, 0x019DB1DED53E8000: low word 0xD53E8000, high word
// 0x019DB1DE. What is left below 100 nanoseconds is dropped.
FILETIME FileTimeOfUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds * 10000000LL + nanoseconds / 100 + kEpochDifference);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void UnixOfFileTime(const FILETIME& time, std::int64_t* seconds, std::int64_t* nanoseconds) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
      kEpochDifference;
  std::int64_t s = ticks / 10000000LL;
  std::int64_t rest = ticks % 10000000LL;
  // Division rounds toward zero, but a host time needs nanoseconds that are not negative. For 1.5
  // seconds before 1970, -15000000 ticks give -1 and -5000000, which become -2 seconds and 5000000
  // ticks.
  if (rest < 0) {
    rest += 10000000LL;
    --s;
  }
  *seconds = s;
  *nanoseconds = rest * 100;
}

BOOL DeleteFileA(std::string_view path) {
  const auto resolved = dosfs::Resolve(path, kView);
  if (!resolved || !resolved->entry) return Fail(ERROR_FILE_NOT_FOUND);
  const bool link = resolved->entry->isLink;  // a link is deleted itself, whatever it names
  // Linux lets a file be removed by whoever may write to its folder, whatever the file's own mode,
  // so the read-only rule of Windows has to be applied here.
  if (!link && (resolved->entry->IsFolder() || IsReadOnly(resolved->entry->info))) return Fail(ERROR_ACCESS_DENIED);
  if (host::Delete(resolved->host) != 0) return Fail(ErrorOfErrno(errno));
  return 1;
}

HANDLE FindFirstFileA(std::string_view pattern, WIN32_FIND_DATAA* data) {
  return FindFirstFileExA(pattern, FindExInfoStandard, data);
}

HANDLE FindFirstFileExA(std::string_view pattern, FINDEX_INFO_LEVELS level, WIN32_FIND_DATAA* data) {
  if (level != FindExInfoStandard && level != FindExInfoBasic) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The basic level asks the listing for names and kinds only, which leaves the times and sizes in
  // the results at zero.
  const auto detail = level == FindExInfoBasic ? dosfs::Detail::kNamesAndKinds : dosfs::Detail::kFull;
  auto matches = dosfs::FindMatches(pattern, kView, detail);
  // No value means that the folder part was not found, an empty list that nothing in it matched;
  // callers get a different error for each.
  if (!matches) {
    Fail(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (matches->empty()) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Filled before the list is moved into the search, which leaves `matches` without its entries.
  FillFindData(matches->front(), level, data);
  auto& searches = State().searches;
  // The lowest free number from 0x100 in steps of 4, so a closed search's handle can come back for
  // a later one.
  HANDLE handle = 0x100;
  while (searches.contains(handle)) handle += 4;
  // `next` starts at 1 because the caller already has entry 0.
  searches.emplace(handle, Search{std::move(*matches), 1, level});
  return handle;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
  auto& searches = State().searches;
  const auto found = searches.find(search);
  if (found == searches.end()) return Fail(ERROR_INVALID_HANDLE);
  Search& listing = found->second;
  // Reaching the end does not close the search: it stays in the map, and repeats this error, until
  // FindClose.
  if (listing.next >= listing.entries.size()) return Fail(ERROR_NO_MORE_FILES);
  FillFindData(listing.entries[listing.next++], listing.level, data);
  return 1;
}

BOOL FindClose(HANDLE search) {
  // erase returns how many searches it removed, so closing a handle twice fails the second time,
  // unless a new search has taken the number.
  return State().searches.erase(search) ? 1 : Fail(ERROR_INVALID_HANDLE);
}

DWORD GetLastError() { return State().lastError; }

BOOL CopyFileA(std::string_view from, std::string_view to, BOOL failIfExists) {
  const auto source = dosfs::Resolve(from, kView);
  if (!source || !source->entry) return Fail(ERROR_FILE_NOT_FOUND);
  if (source->entry->IsFolder()) return Fail(ERROR_ACCESS_DENIED);
  // The last name may be missing here, but the folder that is to hold it must be found.
  const auto target = dosfs::Resolve(to, kView, dosfs::Leaf::kMayBeNew);
  if (!target) return Fail(ERROR_PATH_NOT_FOUND);
  if (target->exists) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    // Permission to overwrite does not reach a folder or a read-only file.
    if (target->entry->IsFolder() || IsReadOnly(target->entry->info)) return Fail(ERROR_ACCESS_DENIED);
  }
  if (host::CopyFile(source->host, target->host) != 0) return Fail(ErrorOfErrno(errno));
  // Read before the copying, so the access time passed on is not the one that the copying itself
  // causes.
  const struct stat& info = source->entry->info;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  host::SetTimes(target->host, times);
  // Done last, once content and times are in place. A source of 0444 gives a copy of 0444; for a
  // writable source the copy keeps the mode it was made with. Neither this step nor the times
  // decide the result.
  if (IsReadOnly(info)) host::SetMode(target->host, info.st_mode & 07555);
  return 1;
}

std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
  return CopyOut(host::CurrentProfile().windowsDirectory, buffer, size);
}

// These share the table of the 16-bit calls, so a handle from either side works on the other. Only
// the two that take a path need the long-name view.
HFILE _lcreat(std::string_view path, int attribute) { return kernel::CreateHandle(path, attribute, kView); }
HFILE _lopen(std::string_view path, int mode) { return kernel::OpenHandle(path, mode, kView); }
HFILE _lclose(HFILE file) { return kernel::_lclose(file); }
std::int32_t _llseek(HFILE file, std::int32_t offset, int origin) { return kernel::_llseek(file, offset, origin); }
std::int32_t _hread(HFILE file, void* buffer, std::int32_t count) { return kernel::_hread(file, buffer, count); }
std::int32_t _hwrite(HFILE file, const void* buffer, std::int32_t count) {
  return kernel::_hwrite(file, buffer, count);
}
std::uint32_t _lread(HFILE file, void* buffer, std::uint32_t count) {
  const std::int32_t got = kernel::_hread(file, buffer, static_cast<std::int32_t>(count));
  // The unsigned form of -1, so callers must compare with 0xFFFFFFFF and not test for a negative
  // number.
  return got < 0 ? 0xFFFFFFFF : static_cast<std::uint32_t>(got);
}
std::uint32_t _lwrite(HFILE file, const void* buffer, std::uint32_t count) {
  const std::int32_t put = kernel::_hwrite(file, buffer, static_cast<std::int32_t>(count));
  return put < 0 ? 0xFFFFFFFF : static_cast<std::uint32_t>(put);
}

BOOL SetFileAttributesA(std::string_view path, DWORD attributes) {
  const auto resolved = dosfs::Resolve(path, kView);
  if (!resolved || !resolved->entry) return Fail(ERROR_FILE_NOT_FOUND);
  const mode_t mode = resolved->entry->info.st_mode & 07777;
  // Of the attributes only the read-only bit is looked at; the others are ignored and the call
  // still succeeds.
  const mode_t wanted = dosfs::ModeWithReadOnly(mode, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
  if (wanted == mode) return 1;
  if (host::SetMode(resolved->host, wanted) != 0) return Fail(ErrorOfErrno(errno));
  return 1;
}

DWORD GetFileAttributesA(std::string_view path) {
  const auto resolved = dosfs::Resolve(path, kView);
  if (!resolved || !resolved->entry) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return dosfs::DosAttributes(*resolved->entry);
}

BOOL SetFileTime(HFILE file, const FILETIME* /*creation: not kept by Linux*/, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
  const kernel::OpenFileEntry* entry = kernel::FindHandle(file);
  if (!entry) return Fail(ERROR_INVALID_HANDLE);
  // The handle must have been opened for writing, even though only the times change.
  if (!entry->canWrite) return Fail(ERROR_ACCESS_DENIED);
  struct timespec times[2] = {};
  const FILETIME* given[2] = {lastAccess, lastWrite};
  for (int i = 0; i < 2; ++i) {
    // No time, or a time of {0, 0}, leaves that time as it is.
    if (!given[i] || (given[i]->dwLowDateTime == 0 && given[i]->dwHighDateTime == 0)) {
      // This marker in the nanoseconds tells the host to skip the time; the seconds beside it are
      // then ignored.
      times[i].tv_nsec = UTIME_OMIT;
      continue;
    }
    std::int64_t seconds = 0, nanoseconds = 0;
    UnixOfFileTime(*given[i], &seconds, &nanoseconds);
    times[i].tv_sec = static_cast<time_t>(seconds);
    times[i].tv_nsec = static_cast<long>(nanoseconds);
  }
  if (host::SetTimes(entry->host, times) != 0) return Fail(ErrorOfErrno(errno));
  return 1;
}

BOOL GetFileTime(HFILE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  const kernel::OpenFileEntry* entry = kernel::FindHandle(file);
  if (!entry) return Fail(ERROR_INVALID_HANDLE);
  struct statx info {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so the answer holds even
  // if the file was renamed or removed since it was opened.
  if (::statx(entry->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // Not every file system records a birth time; the mask tells whether this one did, and if not
  // the last write is used. Each of the three results may be null when it is not wanted.
  const auto& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  if (creation) *creation = FileTimeOfUnix(born.tv_sec, born.tv_nsec);
  if (lastAccess) *lastAccess = FileTimeOfUnix(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
  if (lastWrite) *lastWrite = FileTimeOfUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  return 1;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return Fail(ERROR_INVALID_PARAMETER);
  std::int64_t seconds = 0, nanoseconds = 0;
  UnixOfFileTime(*utc, &seconds, &nanoseconds);
  const std::time_t t = static_cast<std::time_t>(seconds);
  // localtime_r supplies the offset from UTC in force at that very moment, summer time included: a
  // July time in central Europe moves by 7200 seconds, a January one by 3600.
  std::tm broken {};
  ::localtime_r(&t, &broken);
  *local = FileTimeOfUnix(seconds + broken.tm_gmtoff, nanoseconds);
  return 1;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system) {
  if (!time || !system) return Fail(ERROR_INVALID_PARAMETER);
  std::int64_t seconds = 0, nanoseconds = 0;
  UnixOfFileTime(*time, &seconds, &nanoseconds);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm broken {};
  // gmtime_r gives null when the year does not fit its field. The result is in UTC; for local time
  // the value goes through FileTimeToLocalFileTime first.
  if (!::gmtime_r(&t, &broken)) return Fail(ERROR_INVALID_PARAMETER);
  // The C structure counts years from 1900 and months from 0: 124 and 0 mean January 2024.
  // Weekdays need no change, as both count from Sunday as 0.
  system->wYear = static_cast<std::uint16_t>(broken.tm_year + 1900);
  system->wMonth = static_cast<std::uint16_t>(broken.tm_mon + 1);
  system->wDayOfWeek = static_cast<std::uint16_t>(broken.tm_wday);
  system->wDay = static_cast<std::uint16_t>(broken.tm_mday);
  system->wHour = static_cast<std::uint16_t>(broken.tm_hour);
  system->wMinute = static_cast<std::uint16_t>(broken.tm_min);
  system->wSecond = static_cast<std::uint16_t>(broken.tm_sec);
  // Cut, not rounded: 123999900 nanoseconds give 123.
  system->wMilliseconds = static_cast<std::uint16_t>(nanoseconds / 1000000);
  return 1;
}

DWORD GetShortPathNameA(std::string_view longPath, char* buffer, DWORD size) {
  const auto resolved = dosfs::Resolve(longPath, kView);
  if (!resolved) {
    Fail(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Resolve has accepted this same path, and the use of `parsed` and `drive` without a test counts
  // on that.
  const auto parsed = dosfs::ParseDosPath(longPath);
  // Walk the components again to keep the drive as given and turn each name into its short form.
  dosfs::DosPath shortPath{parsed->drive, {}};
  const auto& drive = host::CurrentProfile().DriveOf(parsed->drive);
  std::filesystem::path at = drive->hostRoot;
  for (const std::string& part : parsed->components) {
    const auto entry = dosfs::FindEntry(at, part, kView);
    if (!entry) {
      Fail(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    // The short name goes into the answer, but the walk goes down by the host's own name, which
    // may be spelled otherwise.
    shortPath.components.push_back(entry->shortName);
    at /= entry->hostName;
  }
  std::string text = dosfs::FormatDosPath(shortPath);
  // A separator at the end of the given path is kept, and comes back as a backslash even when it
  // was a slash. A root already ends in one and gets no second.
  const bool trailing = !longPath.empty() && (longPath.back() == '\\' || longPath.back() == '/');
  if (trailing && text.back() != '\\') text += '\\';
  return CopyOut(text, buffer, size);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller has to fill in the size field before the call; a null pointer or a smaller size is
  // refused before anything is written.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const bool nt = host::CurrentProfile().system == host::SystemKind::kWinNt;
  info->dwMajorVersion = 4;
  info->dwMinorVersion = 0;
  // 4.0 with build 1381 and platform 2 is Windows NT 4.0; build 950 and platform 1 is Windows 95.
  info->dwBuildNumber = nt ? 1381 : 950;
  info->dwPlatformId = nt ? 2 : 1;
  info->szCSDVersion[0] = '\0';
  return 1;
}

bool ThunkServicesExist() { return host::CurrentProfile().system != host::SystemKind::kWin31; }

// Replaces the whole set, so an empty one makes every function visible again.
void SetHiddenFunctions(std::set<std::string> names) { State().hidden = std::move(names); }

void* GetProcAddress32(std::string_view name) {
  // Asked at each call, so a change of the hidden names takes effect at once, though the table
  // below is built only once.
  if (!ThunkServicesExist() || State().hidden.contains(std::string(name))) return nullptr;
  // The pointers have lost their types: a caller must cast each back to the exact signature
  // declared here, where paths are string views and not C strings. Names must match in case.
  static const std::map<std::string_view, void*> kExports = {
      {"DeleteFileA", reinterpret_cast<void*>(&DeleteFileA)},
      {"FindFirstFileA", reinterpret_cast<void*>(&FindFirstFileA)},
      {"FindClose", reinterpret_cast<void*>(&FindClose)},
      {"FindNextFileA", reinterpret_cast<void*>(&FindNextFileA)},
      {"GetLastError", reinterpret_cast<void*>(&GetLastError)},
      {"CopyFileA", reinterpret_cast<void*>(&CopyFileA)},
      {"GetWindowsDirectoryA", reinterpret_cast<void*>(&GetWindowsDirectoryA)},
      {"_lcreat", reinterpret_cast<void*>(&_lcreat)},
      {"_lopen", reinterpret_cast<void*>(&_lopen)},
      {"_lclose", reinterpret_cast<void*>(&_lclose)},
      {"_llseek", reinterpret_cast<void*>(&_llseek)},
      {"_hread", reinterpret_cast<void*>(&_hread)},
      {"_hwrite", reinterpret_cast<void*>(&_hwrite)},
      {"_lread", reinterpret_cast<void*>(&_lread)},
      {"_lwrite", reinterpret_cast<void*>(&_lwrite)},
      {"SetFileAttributesA", reinterpret_cast<void*>(&SetFileAttributesA)},
      {"GetFileAttributesA", reinterpret_cast<void*>(&GetFileAttributesA)},
      {"SetFileTime", reinterpret_cast<void*>(&SetFileTime)},
      {"GetFileTime", reinterpret_cast<void*>(&GetFileTime)},
      {"FileTimeToLocalFileTime", reinterpret_cast<void*>(&FileTimeToLocalFileTime)},
      {"FileTimeToSystemTime", reinterpret_cast<void*>(&FileTimeToSystemTime)},
      {"GetShortPathNameA", reinterpret_cast<void*>(&GetShortPathNameA)},
      {"GetVersionExA", reinterpret_cast<void*>(&GetVersionExA)},
      {"FindFirstFileExA", reinterpret_cast<void*>(&FindFirstFileExA)},
  };
  const auto found = kExports.find(name);
  return found == kExports.end() ? nullptr : found->second;
}

}  // namespace platform::kernel32
